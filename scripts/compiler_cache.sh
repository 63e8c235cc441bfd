# Sourced by scripts/test and scripts/demo: the one compiler cache both
# use. It lives outside the clone so that the next clone (CI starts from a
# fresh one) finds it warm, and a fresh clone's main job reuses what the
# tests compiled; CCACHE_DIR still chooses another place. Paths below the
# clone are hashed relative to it, so hits survive a different checkout
# path. Without a home folder the cache stays in the clone.
cache_home="${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}"
export CCACHE_DIR="${CCACHE_DIR:-${cache_home:-$PWD/.cache}/quorvane/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
mkdir -p "$CCACHE_DIR"
