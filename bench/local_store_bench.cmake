# The local store benchmark runs the core's command bodies against raw SQLite (which talvor_core
# brings along).
target_link_libraries(local_store_bench PRIVATE talvor_core)
# The dispatch comparison drives the headless port.
target_link_libraries(local_store_bench PRIVATE talvor_framework_headless)
