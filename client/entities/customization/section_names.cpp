/*
 * Holds the fixed table of sections and answers lookups in it by name, ignoring letter case. The
 * table gives each section its label and header convention, a second list gives the order of
 * applying, and two predicates mark the sections that are handled apart. All of it is constant
 * data made of literals, so the spans and pointers handed out stay valid for the whole run and
 * need no lock.
 */
#include "client/entities/customization/section_names.h"

#include <array>

#include "platform/text/case.h"

namespace qv::customization {
namespace {

using enum HeaderConvention;

// The name is the key, not the label: "Tables" and "TransitionsRules" share the label
// "Permissions".
constexpr std::array kSections = {
    SectionInfo{u"Groups", u"Users groups", kNamed},
    SectionInfo{u"Fields", u"Customization fields", kPositional},
    SectionInfo{u"Modules", u"Customization modules", kPositional},
    SectionInfo{u"Tables", u"Permissions", kNamed},
    SectionInfo{u"TransitionsRules", u"Permissions", kNamed},
    SectionInfo{u"Actions", u"Actions", kNamed},
    SectionInfo{u"MailConditions", u"Mail Conditions", kNamed},
    SectionInfo{u"KPITypes", u"KPI Types", kNamed},
    SectionInfo{u"Types", u"Customization Types", kNamed},
    SectionInfo{u"RBT", u"Customization RBT", kNamed},
    SectionInfo{u"BreakdownTypes", u"Breakdown Types", kNamed},
    SectionInfo{u"EntityAttributes", u"Customization Entity Attributes", kNamed},
    SectionInfo{u"Relations", u"Customization Relations", kNamed},
    SectionInfo{u"ReportProjectTemplates", u"Report Project Templates", kNamed},
    SectionInfo{u"EntitiesMetadata", u"Entities Metadata", kNamed},
    SectionInfo{u"BusinessViews", u"BusinessViews", kNamed},
    SectionInfo{u"Lists", u"Customization lists", kReversed},
    SectionInfo{u"Users", u"Users", kNamed},
};

// Lists the same names as kSections in another order, so a section added there needs a place here
// too. The size is written out: a name beyond it does not compile, while a missing one leaves an
// empty view at the end.
constexpr std::array<std::u16string_view, 18> kApplyOrder = {
    u"Groups",           u"Lists",          u"Actions",          u"Modules",  u"Fields",
    u"TransitionsRules", u"Tables",         u"MailConditions",   u"KPITypes", u"ReportProjectTemplates",
    u"BreakdownTypes",   u"EntityAttributes", u"Relations",      u"EntitiesMetadata",
    u"BusinessViews",    u"Types",          u"RBT",              u"Users",
};

bool Same(std::u16string_view a, std::u16string_view b) { return qv::text::CompareNoCase(a, b) == 0; }

}  // namespace

std::span<const SectionInfo> LoadableSections() { return kSections; }

std::span<const std::u16string_view> ApplyOrder() { return kApplyOrder; }

bool IsBackgroundCapable(std::u16string_view name) { return Same(name, u"Lists") || Same(name, u"Users"); }

bool IsKeptWhole(std::u16string_view name) { return Same(name, u"Tables") || Same(name, u"TransitionsRules"); }

const SectionInfo* FindSection(std::u16string_view name) {
  for (const SectionInfo& section : kSections) {
    // The loop variable is a reference, so this address points into kSections; with a copy it
    // would dangle on return.
    if (Same(section.name, name)) return &section;
  }
  return nullptr;
}

}  // namespace qv::customization
