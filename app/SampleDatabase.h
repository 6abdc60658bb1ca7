#pragma once
// The script that creates and fills the sample database (app/sample_db.sql),
// compiled into the program.

extern const char* const kSampleDatabaseScript;
