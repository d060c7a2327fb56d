# The Windows programs: the shipped pair, and in the Windows test build the stand-ins that the
# end-to-end scenarios run them with.
enable_language(RC)

# Only the real layer and the entry files see <windows.h>.
set(ZELQUOR_WINDOWS_DEFINITIONS UNICODE _UNICODE _WIN32_WINNT=0x0601 _WIN32_IE=0x0800)

add_library(zelquor_real_windows STATIC common/real_windows_api.cpp)
target_compile_definitions(zelquor_real_windows PRIVATE ${ZELQUOR_WINDOWS_DEFINITIONS})
# comctl32 is loaded at run time, once no ".local" redirection is beside the program
# (common/common_controls.h); wintrust and crypt32 from the system folder for a signed release's
# check (common/signature_check.h).
target_link_libraries(zelquor_real_windows PUBLIC zelquor_logic shlwapi shell32 user32 gdi32
                      advapi32)
zelquor_warnings(zelquor_real_windows)

# Flags of every Windows program of ours:
# -municode: the wide entry point wWinMain;
# -static*: the C++ runtime and GCC's support code inside the program, so that an elevated program
#   never loads a runtime DLL of theirs from the folder it was started from (the C runtime is
#   msvcrt.dll, which ships with Windows);
# --no-insert-timestamp, -ffile-prefix-map: the same sources give the same bytes;
# --dynamicbase, --nxcompat (and --high-entropy-va for 64-bit programs): loaded at a random address,
#   no code run from data pages. Recent linkers do this by default; older ones must be asked.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZELQUOR_HARDENING_LINK_FLAGS -Wl,--dynamicbase,--nxcompat,--high-entropy-va)
else()
  set(ZELQUOR_HARDENING_LINK_FLAGS -Wl,--dynamicbase,--nxcompat)
endif()
# -g: the debugger's information (DWARF) goes into every object. It changes no code: the shipped
#   programs leave it out (-s), their symbol files (below) keep it. Source and build folder are
#   both "." in it, so that the symbol files too are the same bytes from any folder.
set(ZELQUOR_DEBUG_INFO -g -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
function(zelquor_windows_flags target)
  target_compile_definitions(${target} PRIVATE ${ZELQUOR_WINDOWS_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${ZELQUOR_DEBUG_INFO})
  target_link_options(${target} PRIVATE -municode -static -static-libgcc -static-libstdc++
                      -Wl,--no-insert-timestamp ${ZELQUOR_HARDENING_LINK_FLAGS})
  get_target_property(symbols ${target} ZELQUOR_SYMBOL_FILE)
  if(NOT symbols)
    target_link_options(${target} PRIVATE -s)
  endif()
  zelquor_warnings(${target})
endfunction()

# The shipped programs' own code neither throws nor catches: without exceptions and run-time type
# information (our class information is our own), without locks around static locals (each program
# has one thread), and with unused code dropped, they stay small.
set(ZELQUOR_SMALL_CODE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics
                       -ffunction-sections -fdata-sections)
target_compile_options(zelquor_logic PRIVATE ${ZELQUOR_DEBUG_INFO} ${ZELQUOR_SMALL_CODE})
target_compile_options(zelquor_real_windows PRIVATE ${ZELQUOR_DEBUG_INFO} ${ZELQUOR_SMALL_CODE})

# The programs start at our own entry point (framework/entry_point.cpp) instead of the C runtime's
# start-up objects: crt2u.o, and crtbegin.o/crtend.o, which only register unwind tables with
# libgcc's DWARF unwinder, never linked into a program without exceptions. The start-up objects
# of the runtime's library still bring .eh_frame unwind tables that nothing reads; the linker
# drops them (on the 32-bit build 2.5 KB of every program). Data imported from DLLs would need the
# runtime's pseudo relocations, which no longer run: the link refuses it.
add_library(zelquor_entry_point OBJECT framework/entry_point.cpp)
target_compile_definitions(zelquor_entry_point PRIVATE ${ZELQUOR_WINDOWS_DEFINITIONS})
target_compile_options(zelquor_entry_point PRIVATE ${ZELQUOR_DEBUG_INFO} ${ZELQUOR_SMALL_CODE})
zelquor_warnings(zelquor_entry_point)
set(ZELQUOR_LEAN_START -nostartfiles -Wl,--disable-auto-import
                       -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/drop_unwind_tables.ld)

# The flags of a shipped program; the benchmarks' floor programs are built with them too.
function(zelquor_shipped_flags target)
  zelquor_windows_flags(${target})
  target_compile_options(${target} PRIVATE ${ZELQUOR_SMALL_CODE})
  target_link_options(${target} PRIVATE -Wl,--gc-sections ${ZELQUOR_LEAN_START})
  target_link_libraries(${target} PRIVATE zelquor_entry_point)
endfunction()

# The signer a signed release requires of what its programs run: the DER encoding of its
# certificate's subject, in hexadecimal. scripts/release.sh --sign sets it from the signing key;
# empty, the default, makes an unsigned build that checks nothing.
set(ZELQUOR_SIGNER_SUBJECT "" CACHE STRING
    "Hexadecimal DER subject of the release's signing certificate; empty: an unsigned build")

# Writes FOLDER/expected_signer.h naming the signer SUBJECT (hexadecimal DER; empty: none).
function(zelquor_expected_signer folder subject)
  if(NOT subject MATCHES "^([0-9a-fA-F][0-9a-fA-F])*$")
    message(FATAL_ERROR "a signer's subject is hexadecimal DER, two digits a byte: ${subject}")
  endif()
  string(REGEX MATCHALL ".." bytes "${subject}")
  list(LENGTH bytes ZELQUOR_SIGNER_SIZE)
  if(ZELQUOR_SIGNER_SIZE EQUAL 0)
    set(ZELQUOR_SIGNER_BYTES "0")
  else()
    list(TRANSFORM bytes PREPEND "0x")
    list(JOIN bytes ", " ZELQUOR_SIGNER_BYTES)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/expected_signer.h.in ${folder}/expected_signer.h @ONLY)
endfunction()
zelquor_expected_signer(${CMAKE_BINARY_DIR}/generated/signer "${ZELQUOR_SIGNER_SUBJECT}")

# A program's manifest, made from one template with its own name and the version.
function(zelquor_manifest name)
  set(ZELQUOR_PROGRAM ${name})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in
                 ${CMAKE_BINARY_DIR}/generated/${name}.manifest @ONLY)
endfunction()

# A shipped program, requiring the build's signer (ZELQUOR_SIGNER_SUBJECT) of what it runs, and its
# symbol file NAME.debug.exe: the same objects linked the same way but not stripped, so that its
# code and data lie at the same addresses, byte for byte, and a debugger reads a crash of the
# shipped program with it.
function(zelquor_program name)
  zelquor_manifest(${name})
  foreach(target ${name} ${name}.debug)
    add_executable(${target} WIN32 ${ARGN})
    target_link_libraries(${target} PRIVATE zelquor_real_windows)
    # The resource scripts find the version, the manifest, the shared version block and the shared
    # icon through these; the entry file finds the signer.
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/signer
                               ${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR}/common/res
                               ${CMAKE_SOURCE_DIR}/updater/res)
  endforeach()
  set_target_properties(${name}.debug PROPERTIES ZELQUOR_SYMBOL_FILE TRUE)
  zelquor_shipped_flags(${name})
  zelquor_shipped_flags(${name}.debug)
endfunction()

# The same program as TARGET, requiring the signer named in SIGNER_FOLDER/expected_signer.h, in
# FOLDER (the Windows test build's signed release), without a symbol file.
function(zelquor_program_with_signer target name signer_folder folder)
  add_executable(${target} WIN32 ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${folder})
  target_link_libraries(${target} PRIVATE zelquor_real_windows)
  target_include_directories(${target} PRIVATE ${signer_folder} ${CMAKE_BINARY_DIR}/generated
                             ${CMAKE_SOURCE_DIR}/common/res ${CMAKE_SOURCE_DIR}/updater/res)
  zelquor_shipped_flags(${target})
endfunction()

# The resource compiler reads these files, but the build does not see it by itself.
set_source_files_properties(updater/res/updater.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/updater/res/banner.bmp;${CMAKE_SOURCE_DIR}/updater/res/zelquor.ico")
zelquor_program(ZelquorUpdater updater/updater_main.cpp updater/res/updater.rc)
zelquor_program(ZelquorInstaller setup_launcher/installer_main.cpp
                setup_launcher/res/installer.rc)

# The benchmarks' floor programs, in both Windows builds so that they cannot rot.
add_subdirectory(bench)

option(ZELQUOR_BUILD_STANDINS "Build the stand-in programs of the end-to-end scenarios" OFF)
if(ZELQUOR_BUILD_STANDINS)
  add_subdirectory(tests/e2e/standins)
  add_subdirectory(tests/kit)
  # A signed release's programs as the scenarios run them (bin/test-signer): requiring the
  # signature of a throwaway maker whose keys, and a root that vouches for them, are made here
  # once (tests/e2e/signing/make_test_pki.sh).
  set(ZELQUOR_TEST_PKI ${CMAKE_BINARY_DIR}/test-pki)
  if(NOT EXISTS ${ZELQUOR_TEST_PKI}/maker.subject)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/signing/make_test_pki.sh
                            ${ZELQUOR_TEST_PKI} RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "the test signing keys could not be made")
    endif()
  endif()
  file(READ ${ZELQUOR_TEST_PKI}/maker.subject test_signer)
  string(STRIP "${test_signer}" test_signer)
  zelquor_expected_signer(${CMAKE_BINARY_DIR}/generated/test-signer "${test_signer}")
  foreach(program ZelquorUpdater ZelquorInstaller)
    if(program STREQUAL ZelquorUpdater)
      set(sources updater/updater_main.cpp updater/res/updater.rc)
    else()
      set(sources setup_launcher/installer_main.cpp setup_launcher/res/installer.rc)
    endif()
    zelquor_program_with_signer(${program}TestSigner ${program}
                                ${CMAKE_BINARY_DIR}/generated/test-signer
                                ${CMAKE_BINARY_DIR}/bin/test-signer ${sources})
  endforeach()
  add_subdirectory(tests/e2e/setups)
endif()
