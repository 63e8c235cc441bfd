#pragma once
// The entity kinds the stub factories and entities of extension-defined
// types come in.
enum class StubKind { kGeneric, kSimpleKey, kDependent, kChild, kTree };
