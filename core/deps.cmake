# Libraries of the application core: SQLite for the local store, simdjson to check the JSON texts
# it reads back.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
target_link_libraries(talvor_core PUBLIC PkgConfig::SQLITE3 PRIVATE PkgConfig::SIMDJSON)
