# The JUCE modules are compiled once, into one static library that the program,
# the tiers and every test binary link: compiling them per target would cost
# minutes each.

# The program reads and writes the settings file itself (logic/config/SettingsStore);
# juce_data_structures comes with the window's modules.
set (VANTOREL_JUCE_MODULES juce::juce_core juce::juce_events juce::juce_osc)
if (NOT VANTOREL_ENGINE_ONLY)
    list (APPEND VANTOREL_JUCE_MODULES juce::juce_data_structures juce::juce_graphics juce::juce_gui_basics juce::juce_opengl)
endif()

add_library (vantorel_juce_modules STATIC)
target_link_libraries (vantorel_juce_modules
    PRIVATE ${VANTOREL_JUCE_MODULES}
    PUBLIC juce::juce_recommended_config_flags)

if (NOT VANTOREL_ENGINE_ONLY AND NOT WIN32)
    # juce_graphics needs libpng and friends at link time.
    target_link_libraries (vantorel_juce_modules PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

if (WIN32)
    # The MinGW build (scripts/test-windows): libpng and libjpeg are static
    # libraries of our own, found through the cross pkg-config path, and
    # everything links statically into one .exe that needs no MinGW DLLs.
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (vantorel_win_img REQUIRED IMPORTED_TARGET libpng libjpeg)
    target_link_libraries (vantorel_juce_modules PUBLIC PkgConfig::vantorel_win_img)
    target_link_options (vantorel_juce_modules PUBLIC -static -static-libgcc -static-libstdc++)
endif()

target_compile_definitions (vantorel_juce_modules PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_APPLICATION=1
    # The modules are compiled once for the program and the tests; tests pump
    # the message loop with runDispatchLoopUntil, which needs this. The program
    # itself never runs a modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_APPLICATION_NAME_STRING="Vantorel"
    # The version is the project's (top-level CMakeLists.txt), here for the
    # application object and the window's footer alike.
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

# Hand the modules' include paths and definitions on to everything that links
# the library, without compiling the module sources again there.
target_include_directories (vantorel_juce_modules INTERFACE
    $<TARGET_PROPERTY:vantorel_juce_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions (vantorel_juce_modules INTERFACE
    $<TARGET_PROPERTY:vantorel_juce_modules,COMPILE_DEFINITIONS>)
set_target_properties (vantorel_juce_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)
