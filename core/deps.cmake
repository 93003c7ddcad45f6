# The core is the top of the program: start-up, the command table and the window; it uses the
# store and every feature folder.
target_link_libraries(talvor_core PUBLIC talvor_store)
add_dependencies(talvor_core talvor_include_check)
