#pragma once
// Installs the connection's "CTextParser" creator, through which its
// TextParam hands out a new text parser.
namespace qv::test_plan {

void InstallTextParserCreator();

}  // namespace qv::test_plan
