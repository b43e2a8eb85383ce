# What `cmake --install <build> --prefix P` puts under P:
#   bin/korvel                                   the program (when it is built)
#   lib/libkorvel_sdk.a                          the SDK
#   include/korvel/sdk/...                       its headers: #include "sdk/client/client.hpp"
#                                                with include/korvel on the include path
#   lib/cmake/korvel/                            find_package(korvel CONFIG), target korvel::sdk
#   lib/pkgconfig/korvel.pc                      pkg-config module korvel
#   share/bash-completion/completions/korvel, share/zsh/site-functions/_korvel,
#   share/fish/vendor_completions.d/korvel.fish  shell completion (with the program)
# lib is the platform's library folder: lib, or lib/<multiarch> in a build
# configured with CMAKE_INSTALL_PREFIX=/usr.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(korvel_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/korvel)
set(korvel_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/korvel)

install(TARGETS korvel_sdk EXPORT korvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${korvel_include_dir})
# Every header of the SDK: the public ones include the declarations of sdk/internal.
# In place of the tree's sdk/internal/recorded_layout.hpp, which records no
# layout, the one this build's compiler measured, which every program that
# includes the installed SDK is checked against (sdk/internal/layout.hpp).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk DESTINATION ${korvel_include_dir}
  FILES_MATCHING PATTERN "*.hpp" PATTERN "recorded_layout.hpp" EXCLUDE)
add_executable(korvel_layout_gen ${PROJECT_SOURCE_DIR}/sdk/internal/layout_gen.cpp)
target_compile_options(korvel_layout_gen PRIVATE ${KORVEL_WARNINGS})
target_link_libraries(korvel_layout_gen PRIVATE korvel_sdk)
set(korvel_recorded_layout ${PROJECT_BINARY_DIR}/package/recorded_layout.hpp)
add_custom_command(OUTPUT ${korvel_recorded_layout}
  COMMAND korvel_layout_gen ${korvel_recorded_layout}
  DEPENDS korvel_layout_gen
  COMMENT "Recording the layout of the SDK's interface types"
  VERBATIM)
add_custom_target(korvel_recorded_layout ALL DEPENDS ${korvel_recorded_layout})
install(FILES ${korvel_recorded_layout} DESTINATION ${korvel_include_dir}/sdk/internal)
install(FILES ${PROJECT_BINARY_DIR}/generated/sdk/client/endpoint_clients.hpp
  DESTINATION ${korvel_include_dir}/sdk/client)

install(EXPORT korvelTargets NAMESPACE korvel:: FILE korvelTargets.cmake DESTINATION ${korvel_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/korvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/korvelConfig.cmake
  INSTALL_DESTINATION ${korvel_package_dir})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/korvelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/korvelConfig.cmake ${PROJECT_BINARY_DIR}/package/korvelConfigVersion.cmake
  DESTINATION ${korvel_package_dir})

# The prefix is chosen when installing, so the module finds it from its own place.
file(RELATIVE_PATH korvel_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" korvel_pc_to_prefix "${korvel_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/korvel.pc.in ${PROJECT_BINARY_DIR}/package/korvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/korvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET korvel)
  install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The scripts the program prints, written once it is built, in the folders
  # where each shell looks for the completions of installed programs.
  set(completions ${PROJECT_BINARY_DIR}/completions)
  add_custom_command(
    OUTPUT ${completions}/korvel.bash ${completions}/korvel.zsh ${completions}/korvel.fish
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completions}
    COMMAND ${CMAKE_COMMAND} -DKORVEL=$<TARGET_FILE:korvel> -DOUTPUT=${completions}
            -P ${PROJECT_SOURCE_DIR}/cmake/Completions.cmake
    DEPENDS korvel ${PROJECT_SOURCE_DIR}/cmake/Completions.cmake
    COMMENT "Writing the shell completion scripts"
    VERBATIM)
  add_custom_target(korvel_completions ALL
    DEPENDS ${completions}/korvel.bash ${completions}/korvel.zsh ${completions}/korvel.fish)
  install(FILES ${completions}/korvel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME korvel)
  install(FILES ${completions}/korvel.zsh DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions RENAME _korvel)
  install(FILES ${completions}/korvel.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()
