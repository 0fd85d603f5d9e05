#pragma once
// The schema of the community database as a list of numbered migrations.
// The database keeps the number of the last one it went through (SQLite's
// user_version); opening runs the ones after it, each in its own
// transaction, so tables added by a later version reach a database made by
// an earlier one. A feature that needs a table or a column appends a
// migration with the next number; a migration once released never
// changes.
#include <string>
#include <vector>

namespace kel::server {

struct SchemaMigration {
    int Version = 0;
    std::string What;                 // for the log and errors
    std::vector<std::string> Sql;     // run in order
};

// The server's migrations, versions 1, 2, ... in order.
const std::vector<SchemaMigration>& SchemaMigrations();

} // namespace kel::server
