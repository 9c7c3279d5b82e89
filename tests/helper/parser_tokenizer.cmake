# The message parser, the tokenizer, the event views and debugMessage.
kova_add_test(parser_tests ${CMAKE_CURRENT_LIST_DIR}/parser_tests.cpp)
target_link_libraries(parser_tests PRIVATE kova_script_helper)

kova_add_test(tokenizer_tests ${CMAKE_CURRENT_LIST_DIR}/tokenizer_tests.cpp)
target_link_libraries(tokenizer_tests PRIVATE kova_script_helper)

kova_add_test(debug_message_tests ${CMAKE_CURRENT_LIST_DIR}/debug_message_tests.cpp)
target_link_libraries(debug_message_tests PRIVATE kova_script_helper kova_test_support)
