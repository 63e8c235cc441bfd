#pragma once
// The workflow's script objects as a script engine knows them: their
// classes, properties and the actions' Execute method, registered in one
// call, and the null objects a lookup answers when nothing matches.
#include "flatapi/workflow_script/script_actions.h"
#include "flatapi/workflow_script/script_fields.h"
#include "flatapi/workflow_script/script_host.h"
#include "flatapi/workflow_script/script_user.h"

namespace qv::flatapi {

inline constexpr char kScriptListsClass[] = "TScriptLists";
inline constexpr char kScriptFieldClass[] = "TScriptField";
inline constexpr char kScriptFieldsClass[] = "TScriptFields";
inline constexpr char kScriptUserClass[] = "TScriptUser";
inline constexpr char kScriptActionClass[] = "TScriptAction";
inline constexpr char kScriptActionListClass[] = "TScriptActionList";

// Registers the four field classes, then the two action classes, with
// their members.
void RegisterWorkflowScriptClasses(TScriptHost& host);

// What a lookup answers when nothing matches: a field without metadata, an
// empty collection in list mode, a user without connection.
TScriptField& NullScriptField();
TScriptFields& NullScriptFields();
TScriptUser& NullScriptUser();

}  // namespace qv::flatapi
