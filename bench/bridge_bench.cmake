# The bridge benchmark drives the headless port.
target_link_libraries(bridge_bench PRIVATE talvor_framework_headless)
