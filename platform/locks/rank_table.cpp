/*
 * Describes the program's lock ranks in one constant table and hands it out whole or a row at a
 * time. A row ties a rank to its name, what a hold covers, whether calls out are allowed under it,
 * and whether a second lock of the same rank may be taken. RankTable gives the rows for walking,
 * while RowOf uses the rank's number as the index, so the order of the rows is part of the code's
 * logic. Nothing here changes at run time, so no lock is needed to read it.
 */
#include <array>
#include <cstdlib>

#include "platform/locks/rank.h"

namespace qv::locks {
namespace {

// The rows split cleanly on this setting: those down to connection progress use kMay, and those
// from project map on use kNever.
constexpr CallOut kMay = CallOut::kMay;
constexpr CallOut kNever = CallOut::kNever;
// A row with kNo leaves its last text empty. A row with kOrdered uses that text to state the order
// that keeps two holds of one rank from waiting on each other, so a new kOrdered row needs such a
// sentence.
constexpr SameRank kNo = SameRank::kNever;
constexpr SameRank kOrdered = SameRank::kOrdered;

// In rank order; RowOf relies on it (a test checks it).
constexpr std::array kTable{
    RankRow{Rank::kComponentObject, "component object", "a whole member of an object that keeps no lock of a rank below",
            kMay, kOrdered, "an object calls only objects it made or was handed, never back into its caller's"},
    RankRow{Rank::kConnection, "connection", "a whole public member", kMay, kNo, ""},
    RankRow{Rank::kSqlCommand, "SQL command", "a whole member of the command", kMay, kNo, ""},
    RankRow{Rank::kRecordset, "record set", "a whole member of the record set", kMay, kNo, ""},
    RankRow{Rank::kSettingsObject, "settings object", "a whole member", kMay, kNo, ""},
    RankRow{Rank::kGroup, "group", "its entity list, while it asks the manager", kMay, kNo, ""},
    RankRow{Rank::kGroupingManager, "grouping manager", "a whole refresh, which runs the factory", kMay, kNo, ""},
    RankRow{Rank::kSubjectTreeWalk, "subject tree walk", "a path walk through folders and nodes; an entity folder tree's nodes, never across a server request", kMay, kNo, ""},
    RankRow{Rank::kFactorySource, "factory hold", "one call on the factory (shared); its destruction (alone)", kMay,
            kOrdered, "a call holds only its own factory's hold; factories made inside it are others' own holds"},
    RankRow{Rank::kFactory, "factory", "a whole factory operation", kMay, kOrdered,
            "a factory enters only the factories of the tables below its own (an owner's factory, a subtype's table)"},
    RankRow{Rank::kAlertList, "alert list",
            "a whole alert operation, server calls included; its first load reads the owning entity's fields", kMay,
            kNo, ""},
    RankRow{Rank::kEntity, "entity", "a whole entity operation (a fetch, put, post)", kMay, kOrdered,
            "an entity enters only entities it owns or made (a created entity's children), never its owner"},
    RankRow{Rank::kCustomizationSubtype, "customization subtype",
            "the making, binding and detaching of its entity subtype object", kMay, kNo, ""},
    RankRow{Rank::kEntitySubtype, "entity subtype", "its field list; it reads the project's system fields under it", kMay, kNo, ""},
    RankRow{Rank::kFilter, "filter", "a read or change of the filter's state", kMay, kNo, ""},
    RankRow{Rank::kStubExtensions, "stub extensions", "a stub's one-time load of its extensions, which makes them", kMay,
            kNo, ""},
    RankRow{Rank::kCustomizationMaking, "customization making",
            "the making and first load of a project's customization, server calls included", kMay, kNo, ""},
    RankRow{Rank::kServerLink, "server link", "the whole exchange of one request", kMay, kNo, ""},
    RankRow{Rank::kProgress, "connection progress", "progress events on their way to the sinks", kMay, kNo, ""},
    RankRow{Rank::kProjectMap, "project map", "a look-up, insertion or removal of a project", kNever, kNo, ""},
    RankRow{Rank::kProjectStore, "project store", "a store operation and its neighbouring services", kNever, kNo,
            ""},
    RankRow{Rank::kCustomization, "customization", "the customization's tables", kNever, kNo, ""},
    RankRow{Rank::kCustomizationSection, "customization section", "one section's tables", kNever, kNo, ""},
    RankRow{Rank::kFolderTree, "folder tree", "the tree manager's nodes", kNever, kNo, ""},
    RankRow{Rank::kLinkCertificate, "link certificate", "a change of the execution mode or client certificate and its effect on the link's stores",
            kNever, kNo, ""},
    RankRow{Rank::kLeafOuter, "outer leaf", "a read or change of its state and one inner leaf lock", kNever, kNo, ""},
    RankRow{Rank::kLeaf, "leaf", "a read or change of its state; nothing is called", kNever, kNo, ""},
    RankRow{Rank::kValueList, "value list", "one read or change of its items", kNever, kOrdered,
            "a list enters only a list it makes (a copy, its id list) and hands out only after"},
    RankRow{Rank::kLeafInner, "inner leaf", "a read or change of its state, inside its outer leaf", kNever, kNo, ""},
    RankRow{Rank::kLog, "log", "one line written or queued", kNever, kNo, ""},
    RankRow{Rank::kLogSecrets, "log secrets", "a registration, or the masking of one line", kNever, kNo, ""},
    RankRow{Rank::kInnermost, "innermost", "a queue, count or flag read or changed; nothing is taken under it", kNever, kNo, ""},
};

}  // namespace

// The span looks into a constant with static storage, so it and references to its rows stay valid
// for the whole run. The table is built at compile time and can be read even while other static
// objects are being constructed.
std::span<const RankRow> RankTable() { return kTable; }

// Finds the row by index, without a search, and stops the program when table and enumeration
// disagree.
const RankRow& RowOf(Rank rank) {
  const auto at = static_cast<std::size_t>(rank);
  // The size test must come first, since it guards the indexing after it. A rank added to the end
  // of the enumeration without a row fails the first test. If the connection and SQL command rows
  // were swapped, index 1 would hold kSqlCommand when kConnection is asked for, and the second
  // test would fail.
  if (at >= kTable.size() || kTable[at].rank != rank) std::abort();
  return kTable[at];
}

}  // namespace qv::locks
