#pragma once
// Installs the creators through which the connection hands out the command
// object ("CCommand") and the database manager ("CDBManager").
void InstallCommandCreators();
