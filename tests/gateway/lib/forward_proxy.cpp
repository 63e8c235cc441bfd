/*
 * Accepts clients on a loopback port and serves each on a thread of its own, which reads requests,
 * answers some itself and passes the others to a loopback server. Bytes move through one string
 * buffer per socket: a read may take in more than was asked for, and the surplus stays there, so
 * each helper looks in the buffer before it reads the socket. Waits are cut into short polls that
 * look at the shared stop flag, which is how Stop can join the threads. The connection list has no
 * lock and belongs to the acceptor thread until that is joined; the log has a mutex, since the
 * connection threads write to it.
 */
#include "tests/gateway/lib/forward_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "platform/text/case.h"

namespace qv::gateway {
namespace {

// Compared before each further read, so a buffer can pass it by one read of up to 16384 bytes. It
// bounds heads as well as the lines of a chunked body.
constexpr std::size_t kMaxHead = 64 * 1024;
// 16 MiB. A discarded body is gathered in memory before it is dropped, so this also bounds the
// memory it takes.
constexpr std::size_t kMaxDiscardedBody = 16 << 20;
constexpr int kMaxRequestsPerConnection = 1000;
// The longest a poll sleeps before the stop flag is looked at again, and so roughly what Stop
// waits for an idle connection.
constexpr int kPollMs = 50;

// Serves for requests and answers alike. For "HTTP/1.1 200 OK" the three words land as method
// "HTTP/1.1", target "200" and version "OK", which is why Serve takes the status of an answer from
// target.
struct ParsedHead {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first match wins, whatever its case. A missing header and one with an empty value both
  // give an empty string.
  std::string Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (text::EqualsNoCase(key, name)) return value;
    }
    return {};
  }
};

// False for a first line with fewer than two spaces or a header line without a colon; `out` may be
// partly filled by then.
bool ParseHead(std::string_view head, ParsedHead& out) {
  std::size_t end = head.find("\r\n");
  const std::string_view line = head.substr(0, end);
  const std::size_t s1 = line.find(' ');
  const std::size_t s2 = line.find(' ', s1 == std::string_view::npos ? s1 : s1 + 1);
  if (s1 == std::string_view::npos || s2 == std::string_view::npos) return false;
  out.method = line.substr(0, s1);
  out.target = line.substr(s1 + 1, s2 - s1 - 1);
  out.version = line.substr(s2 + 1);
  // `end` stands on the CRLF of the line before. On a last line without CRLF it becomes npos, the
  // substr below is cut to what is left, and the loop ends after that line.
  while (end != std::string_view::npos && end + 2 < head.size()) {
    const std::size_t start = end + 2;
    end = head.find("\r\n", start);
    const std::string_view header = head.substr(start, end - start);
    if (header.empty()) break;
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) return false;
    // Only leading blanks are dropped; trailing ones stay part of the value.
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    out.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  return true;
}

// Splits "host:port" (host may be "[::1]"); port defaults to `defaultPort`.
bool SplitHostPort(std::string_view text, int defaultPort, std::string& host, int& port) {
  // The last colon is right for "localhost:80", but in "[::1]" it lies inside the address. The
  // bracket branch therefore looks for it again, directly after "]": "[::1]:8080" gives host
  // "[::1]" and port 8080, while "[::1]" alone gets the default port.
  std::size_t colon = text.rfind(':');
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(0, close + 1);
    colon = close + 1 < text.size() && text[close + 1] == ':' ? close + 1 : std::string_view::npos;
  } else {
    host = text.substr(0, colon);
  }
  if (colon == std::string_view::npos) {
    port = defaultPort;
    return !host.empty();
  }
  const std::string_view digits = text.substr(colon + 1);
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The digits must be used up to the end: "80a" and an empty port after the colon both fail.
  // `host` is already set then, so a caller must go by the result.
  return !host.empty() && ec == std::errc() && ptr == digits.data() + digits.size();
}

// Reads from `fd` until `buffer` holds at least `wanted` bytes.
bool Fill(int fd, std::string& buffer, std::size_t wanted, const std::atomic<bool>& stop,
          std::chrono::milliseconds idleLimit) {
  // Restarted by every read that brings bytes, so the limit is on silence and not on the whole
  // transfer.
  auto idleSince = std::chrono::steady_clock::now();
  // A buffer that already holds enough succeeds without touching the socket; `wanted` of 0
  // therefore never waits.
  while (buffer.size() < wanted) {
    if (stop.load()) return false;
    const int ready = net::WaitReadable(fd, kPollMs);
    if (ready < 0) return false;
    if (ready == 0) {
      if (std::chrono::steady_clock::now() - idleSince > idleLimit) return false;
      continue;
    }
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // End of stream and errors count alike. What arrived before stays in the buffer.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    idleSince = std::chrono::steady_clock::now();
  }
  return true;
}

// Reads until the end of a request head; what follows it stays in `buffer`.
bool ReadHead(int fd, std::string& buffer, std::string& head, const std::atomic<bool>& stop,
              std::chrono::milliseconds idleLimit) {
  for (;;) {
    // Searched before any read, so a request that came in together with the previous one is served
    // from the buffer.
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The blank line belongs to the head, so an answer's head can be written on unchanged. With
      // "GET / HTTP/1.1" and its blank line, the search gives 14 and the head takes 18 bytes.
      head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      return true;
    }
    // One byte more than there is now means: wait for whatever comes next.
    if (buffer.size() > kMaxHead || !Fill(fd, buffer, buffer.size() + 1, stop, idleLimit)) return false;
  }
}

// Removes exactly the body, so that the buffer then starts at the next request's head.
bool DiscardBody(int fd, std::string& buffer, std::size_t length, const std::atomic<bool>& stop,
                 std::chrono::milliseconds idleLimit) {
  if (length > kMaxDiscardedBody || !Fill(fd, buffer, length, stop, idleLimit)) return false;
  buffer.erase(0, length);
  return true;
}

// Passes `length` bytes from `from` (its unread bytes first) to `to`.
bool RelayLength(int from, int to, std::string& buffer, std::uint64_t length, const std::atomic<bool>& stop,
                 std::chrono::milliseconds idleLimit) {
  while (length > 0) {
    if (buffer.empty() && !Fill(from, buffer, 1, stop, idleLimit)) return false;
    // Compared in 64 bits, before narrowing to size_t. With 10 bytes to pass and 16 in the buffer,
    // 10 go out and 6 stay for the next reader.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (!net::WriteAll(to, std::string_view(buffer).substr(0, n), stop)) return false;
    buffer.erase(0, n);
    length -= n;
  }
  return true;
}

// Reads one line ending in CRLF (kept in `line` without it).
bool ReadLine(int fd, std::string& buffer, std::string& line, const std::atomic<bool>& stop,
              std::chrono::milliseconds idleLimit) {
  for (;;) {
    const std::size_t end = buffer.find("\r\n");
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    }
    if (buffer.size() > kMaxHead || !Fill(fd, buffer, buffer.size() + 1, stop, idleLimit)) return false;
  }
}

// Passes a chunked body on as it is, up to and with its trailer.
bool RelayChunked(int from, int to, std::string& buffer, const std::atomic<bool>& stop,
                  std::chrono::milliseconds idleLimit) {
  for (;;) {
    std::string line;
    if (!ReadLine(from, buffer, line, stop, idleLimit)) return false;
    std::uint64_t size = 0;
    // Cuts off a chunk extension for the size only; the line itself is passed on whole. "1a;x=y"
    // gives "1a", which is 26.
    const std::string_view digits = std::string_view(line).substr(0, line.find(';'));
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (ec != std::errc() || ptr == digits.data()) return false;
    if (!net::WriteAll(to, line + "\r\n", stop)) return false;
    // The last chunk has no data and no CRLF of its own; what follows is the trailer.
    if (size == 0) break;
    // The 2 is the CRLF after the chunk's data: a size of 26 relays 28 bytes. Without it the next
    // ReadLine would find an empty line where a size is due.
    if (!RelayLength(from, to, buffer, size + 2, stop, idleLimit)) return false;
  }
  for (;;) {  // trailer lines up to the empty one
    std::string line;
    if (!ReadLine(from, buffer, line, stop, idleLimit)) return false;
    if (!net::WriteAll(to, line + "\r\n", stop)) return false;
    if (line.empty()) return true;
  }
}

// Looks for the word anywhere in the value, ignoring case, so a list such as "gzip, Chunked"
// matches too.
bool HasToken(std::string_view value, std::string_view token) {
  return text::ToUpper(value).find(text::ToUpper(token)) != std::string::npos;
}

// `extraHeaders` goes in as it is: empty, or whole lines that each end in CRLF. The zero length
// tells the client where the answer ends, so the connection can be used again after a 407.
std::string SimpleResponse(int status, std::string_view reason, std::string_view extraHeaders) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  text += extraHeaders;
  text += "Content-Length: 0\r\n\r\n";
  return text;
}

}  // namespace

// auth_ reads options_, not the moved-from parameter, and so needs options_ declared before it.
// The thread starts last, once the listener and the port are set.
ForwardProxy::ForwardProxy(ProxyOptions options) : options_(std::move(options)), auth_(options_.auth) {
  listener_ = net::ListenLoopback(&port_);
  if (!listener_.Valid()) throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ForwardProxy::~ForwardProxy() { Stop(); }

// The order matters: the flag ends the loops, and joining the acceptor leaves nobody else who
// changes connections_, which can then be walked without a lock. The listener goes last because
// the acceptor polls it. A second call, as from the destructor, finds nothing left to join.
void ForwardProxy::Stop() {
  stop_.store(true);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& connection : connections_) {
    if (connection->thread.joinable()) connection->thread.join();
  }
  connections_.clear();
  listener_.Reset();
}

std::string ForwardProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A copy, so that a test can read it while connections go on adding entries.
std::vector<ProxyLogEntry> ForwardProxy::Log() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

// Serve calls this before it writes its answer or forwards the request, so a client that has its
// answer finds the entry in the log. A head that cannot be parsed gets its 400 without an entry.
void ForwardProxy::Note(ProxyLogEntry entry) {
  std::lock_guard<std::mutex> lock(logMutex_);
  log_.push_back(std::move(entry));
}

void ForwardProxy::ReapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    // `done` is the last thing a connection's thread sets, so the join hardly waits.
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void ForwardProxy::AcceptLoop() {
  while (!stop_.load()) {
    // Done on every round, at least to free the places of ended connections before the limit is
    // checked below.
    ReapFinished();
    if (net::WaitReadable(listener_.Get(), kPollMs) <= 0) continue;
    net::Fd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) continue;
    if (connections_.size() >= options_.maxConnections) continue;  // closed by Fd
    auto connection = std::make_unique<Connection>();
    // Stays valid for the thread: the Connection lives on the heap, and its list entry is erased
    // only after the thread is joined.
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw, fd = client.Release()]() mutable {
      Serve(net::Fd(fd));
      raw->done.store(true);
    });
    connections_.push_back(std::move(connection));
  }
}

// Runs one client connection to its end. Both sockets are owned here, so every return also gives
// up the client's connection and the one to the server.
void ForwardProxy::Serve(net::Fd client) {
  std::string buffer;
  // The kept connection to the server of the previous plain request.
  net::Fd upstream;
  std::string upstreamHost;
  int upstreamPort = 0;
  std::string upstreamBuffer;
  // The last answer gave the connection up (closeAfterEachAnswer).
  bool givenUp = false;
  for (int request = 0; request < kMaxRequestsPerConnection && !stop_.load(); ++request) {
    std::string head;
    // Also the normal end, when the client closes or stays silent between two requests.
    if (!ReadHead(client.Get(), buffer, head, stop_, options_.idleLimit)) return;
    ParsedHead parsed;
    if (!ParseHead(head, parsed)) {
      net::WriteAll(client.Get(), SimpleResponse(400, "Bad Request", "Connection: close\r\n"), stop_);
      return;
    }
    // Filled by position, so it depends on the field order of ProxyLogEntry. Status 0 remains if
    // the request is passed on.
    ProxyLogEntry entry{parsed.method, parsed.target, parsed.Header("Proxy-Authorization"), 0,
                        parsed.method == "CONNECT"};
    if (givenUp) {
      // Read whole, so that the client has sent all of it before the
      // connection ends; then closed unanswered.
      entry.givenUp = true;
      // Noted before the body is read, so the entry is there even if the body never arrives in
      // full.
      Note(entry);
      std::size_t length = 0;
      const std::string declared = parsed.Header("Content-Length");
      if (!declared.empty()) {
        const auto [end, error] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
        if (error != std::errc() || end != declared.data() + declared.size()) return;
      }
      DiscardBody(client.Get(), buffer, length, stop_, options_.idleLimit);
      return;
    }
    if (auth_.Required() && !auth_.Accepts(parsed.method, entry.proxyAuthorization)) {
      std::string challenges;
      for (const std::string& c : auth_.Challenges()) challenges += "Proxy-Authenticate: " + c + "\r\n";
      entry.status = 407;
      Note(entry);
      if (!net::WriteAll(client.Get(), SimpleResponse(407, "Proxy Authentication Required", challenges), stop_)) {
        return;
      }
      if (!parsed.Header("Transfer-Encoding").empty()) return;  // cannot skip that body: close
      std::size_t length = 0;
      const std::string declared = parsed.Header("Content-Length");
      if (!declared.empty()) {
        auto [ptr, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
        if (ec != std::errc() || ptr != declared.data() + declared.size()) return;
      }
      // Left in the buffer, the body would be parsed as the next request. The continue also skips
      // the end of the loop, so a 407 does not give the connection up and the client can retry on
      // it with credentials.
      if (!DiscardBody(client.Get(), buffer, length, stop_, options_.idleLimit)) return;
      continue;
    }

    std::string host;
    int port = 0;
    std::string originForm;
    if (entry.tunnel) {
      // A bad port fails after the host was set, so the host is cleared: an empty host is what
      // leads to the 400 below.
      if (!SplitHostPort(parsed.target, 443, host, port)) host.clear();
    } else {
      static constexpr std::string_view kScheme = "http://";
      // Any other target, such as a bare "/path", leaves the host empty and is answered with 400.
      if (parsed.target.compare(0, kScheme.size(), kScheme) == 0) {
        const std::string rest = parsed.target.substr(kScheme.size());
        const std::size_t slash = rest.find('/');
        originForm = slash == std::string::npos ? "/" : rest.substr(slash);
        if (!SplitHostPort(std::string_view(rest).substr(0, slash), 80, host, port)) host.clear();
      }
    }
    if (host.empty() || !net::IsLoopbackHost(host)) {
      entry.status = host.empty() ? 400 : 403;
      Note(entry);
      net::WriteAll(client.Get(),
                    SimpleResponse(entry.status, host.empty() ? "Bad Request" : "Forbidden", "Connection: close\r\n"),
                    stop_);
      return;
    }
    // A kept server connection that became readable while idle was closed
    // by the server: a new one is opened.
    const bool reuse = !entry.tunnel && upstream.Valid() && upstreamHost == host && upstreamPort == port &&
                       upstreamBuffer.empty() && net::WaitReadable(upstream.Get(), 0) == 0;
    // Reuse needs an empty upstreamBuffer, since bytes left there would be taken for the start of
    // the next answer. For the same reason it is cleared for a new connection.
    if (!reuse) {
      upstream = net::ConnectLoopback(host, port);
      upstreamHost = host;
      upstreamPort = port;
      upstreamBuffer.clear();
    }
    if (!upstream.Valid()) {
      entry.status = 502;
      Note(entry);
      net::WriteAll(client.Get(), SimpleResponse(502, "Bad Gateway", "Connection: close\r\n"), stop_);
      return;
    }
    Note(entry);
    if (entry.tunnel) {
      if (!net::WriteAll(client.Get(), "HTTP/1.1 200 Connection established\r\n\r\n", stop_)) return;
      // The client may have sent its first tunnel bytes along with the CONNECT head; they are in
      // the buffer and must reach the server first.
      Tunnel(client.Get(), upstream.Get(), std::move(buffer));
      return;
    }
    // Kept alive as real proxies do: the answer is passed on by its own
    // framing, and the client's connection (with the upstream one) waits
    // for the next request.
    std::string forwarded = parsed.method + " " + originForm + " " + parsed.version + "\r\n";
    // These headers concern only the connection between client and proxy, and the proxy
    // credentials are not for the server. All others go on in their order.
    for (const auto& [name, value] : parsed.headers) {
      if (text::EqualsNoCase(name, "Proxy-Authorization") || text::EqualsNoCase(name, "Proxy-Connection") ||
          text::EqualsNoCase(name, "Connection") || text::EqualsNoCase(name, "Keep-Alive")) {
        continue;
      }
      forwarded += name + ": " + value + "\r\n";
    }
    forwarded += "\r\n";
    if (!parsed.Header("Transfer-Encoding").empty()) return;  // not sent by the clients under test
    std::uint64_t requestLength = 0;
    if (const std::string declared = parsed.Header("Content-Length"); !declared.empty()) {
      auto [ptr, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), requestLength);
      if (ec != std::errc() || ptr != declared.data() + declared.size()) return;
    }
    if (!net::WriteAll(upstream.Get(), forwarded, stop_) ||
        !RelayLength(client.Get(), upstream.Get(), buffer, requestLength, stop_, options_.idleLimit)) {
      return;
    }
    std::string responseHead;
    // A server that ends without an answer ends the client's connection as well, with no 502: the
    // request is already logged as passed on.
    if (!ReadHead(upstream.Get(), upstreamBuffer, responseHead, stop_, options_.idleLimit)) return;
    ParsedHead response;
    if (!ParseHead(responseHead, response)) return;
    const int status = std::atoi(response.target.c_str());
    if (!net::WriteAll(client.Get(), responseHead, stop_)) return;
    // An answer to HEAD, or a 304, may declare a Content-Length with no body behind it. Relaying
    // by that length would wait for bytes that never come.
    const bool noBody = parsed.method == "HEAD" || (status >= 100 && status < 200) || status == 204 || status == 304;
    const std::string length = response.Header("Content-Length");
    if (noBody) {
      // nothing follows the head
    } else if (HasToken(response.Header("Transfer-Encoding"), "chunked")) {
      // Tested before Content-Length, because the chunked framing decides when an answer has both.
      if (!RelayChunked(upstream.Get(), client.Get(), upstreamBuffer, stop_, options_.idleLimit)) return;
    } else if (!length.empty()) {
      std::uint64_t bytes = 0;
      auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
      if (ec != std::errc() || ptr != length.data() + length.size()) return;
      // A server that drops the connection in the body drops the client's.
      if (!RelayLength(upstream.Get(), client.Get(), upstreamBuffer, bytes, stop_, options_.idleLimit)) return;
    } else {
      // Delimited by the end of the connection: so is the client's.
      if (!upstreamBuffer.empty() && !net::WriteAll(client.Get(), upstreamBuffer, stop_)) return;
      // Tunnel reads from the sockets only, which is why the start of the body, already in
      // upstreamBuffer, is written out before it.
      Tunnel(client.Get(), upstream.Get(), std::move(buffer));
      return;
    }
    // The client's own wish is still honoured here, although its Connection header was not
    // forwarded.
    if (HasToken(response.Header("Connection"), "close") || HasToken(parsed.Header("Connection"), "close") ||
        HasToken(parsed.Header("Proxy-Connection"), "close")) {
      return;
    }
    // Takes effect on the next round, when the client's next request has arrived.
    givenUp = options_.closeAfterEachAnswer;
  }
}

// Carries bytes both ways on the one thread until a side ends, the idle limit passes or the proxy
// stops. It leaves the descriptors open; Serve owns them.
void ForwardProxy::Tunnel(int client, int upstream, std::string pending) {
  if (!pending.empty() && !net::WriteAll(upstream, pending, stop_)) return;
  auto idleSince = std::chrono::steady_clock::now();
  char chunk[16384];
  while (!stop_.load()) {
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kPollMs);
    if (ready < 0) return;
    if (ready == 0) {
      if (std::chrono::steady_clock::now() - idleSince > options_.idleLimit) return;
      continue;
    }
    // One clock for both directions: traffic either way keeps the tunnel open.
    idleSince = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors go to recv too, which reports them as 0 or less once the remaining
      // data is read.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const int from = fds[i].fd;
      const int to = i == 0 ? upstream : client;
      const ssize_t n = ::recv(from, chunk, sizeof chunk, 0);
      // The first side to end ends the tunnel in both directions.
      if (n <= 0) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      if (!net::WriteAll(to, std::string_view(chunk, static_cast<std::size_t>(n)), stop_)) return;
    }
  }
}

}  // namespace qv::gateway
