# One relay round trip against a plain shared-memory ping-pong.
if(TARGET relayh32 AND TARGET tavterm_core)
    talvorn_benchmark(NAME bench_relay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_relay.cpp
                      LIBS relayh32 tavterm_core talvorn_platform)
endif()

# Posting one append through the TN3270 path (s3270 and the simulated host's
# TN3270 server) against the simulator path.
if(TARGET talvorn_hostsim3270 AND TARGET tavterm_core)
    talvorn_benchmark(NAME bench_tn3270 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_tn3270.cpp
                      LIBS talvorn_hostsim3270 tavterm_core)
endif()
