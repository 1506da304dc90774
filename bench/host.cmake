# One relay round trip against a plain shared-memory ping-pong.
if(TARGET relayh32 AND TARGET tavterm_core)
    talvorn_benchmark(NAME bench_relay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_relay.cpp
                      LIBS relayh32 tavterm_core talvorn_platform)
endif()
