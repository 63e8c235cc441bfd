#pragma once
// The ranks of the process's locks, outer first. A thread takes a lock only
// when its rank comes after the rank of every lock it already holds; two
// locks of one rank nest only where the rank's row says how they are
// ordered. docs/architecture.md shows the same table (a test holds the two
// together), with the reasons.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::locks {

enum class Rank : std::uint8_t {
  kComponentObject,     // a component object's own lock, held for a whole member
  kConnection,          // a connection's object lock
  kSqlCommand,          // an SQL command's lock
  kRecordset,           // a record set's lock
  kSettingsObject,      // a settings object's lock
  kGroup,               // a group's lock over its entity list
  kGroupingManager,     // a grouping manager's lock
  kSubjectTreeWalk,     // the subject tree manager's path-walk lock
  kFactorySource,       // a filter's, grouping's or list's hold on its factory
  kFactory,             // a factory's lock
  kAlertList,           // an alert list's lock (an entity's alerts, the user's alert manager)
  kEntity,              // an entity's lock (grouping and tree managers too)
  kCustomizationSubtype,  // a customization subtype's lock over its entity subtype object
  kEntitySubtype,       // an entity subtype object's lock
  kFilter,              // a filter object's state lock
  kStubExtensions,      // a stub factory's or entity's one-time load of its extensions
  kCustomizationMaking,  // the making and first load of a project's customization
  kServerLink,          // a server-link object's lock
  kProgress,            // a connection's progress lock
  kProjectMap,          // the process-wide project map
  kProjectStore,        // a project data store's lock
  kCustomization,       // the customization's lock
  kCustomizationSection,  // a customization section's lock
  kFolderTree,          // a folder-tree manager's lock
  kLinkCertificate,     // a server link's certificate and execution-mode lock
  kLeafOuter,           // a leaf lock under which one inner leaf lock is taken
  kLeaf,                // a leaf lock: nothing else is taken under it
  kValueList,           // a value list's items
  kLeafInner,           // the inner lock of a kLeafOuter pair
  kLog,                 // a debug log or trace queue: any code may log under its locks
  kLogSecrets,          // the registered log secrets, read while a line is masked
  kInnermost,           // a queue, count or flag, taken whatever else is held
};

enum class CallOut : std::uint8_t {
  kMay,    // a server call or an event to the sinks may go out under it
  kNever,  // never held across a server call or an event to the sinks
};

// Whether two different locks of one rank may nest, and if so why that
// cannot deadlock.
enum class SameRank : std::uint8_t { kNever, kOrdered };

struct RankRow {
  Rank rank;
  const char* name;      // as docs/architecture.md names the row
  const char* heldFor;
  CallOut callOut;
  SameRank sameRank;
  const char* sameRankOrder;  // how two of the rank are ordered, when they may nest
};

std::span<const RankRow> RankTable();
const RankRow& RowOf(Rank rank);

}  // namespace qv::locks
