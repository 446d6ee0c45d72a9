# Headers that nearly every window source and widget test parses: Qt Widgets
# and the standard library's heavier parts. Precompiled once per target they
# save most of each translation unit's front-end time. Only stable
# third-party headers belong here: a project header would rebuild the lot on
# every edit. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, e.g.
# to check that each source includes what it uses.
set(CULL_QT_PRECOMPILED_HEADERS
  <QApplication>
  <QCheckBox>
  <QComboBox>
  <QGridLayout>
  <QHBoxLayout>
  <QHeaderView>
  <QImage>
  <QKeyEvent>
  <QLabel>
  <QLineEdit>
  <QMouseEvent>
  <QPainter>
  <QPixmap>
  <QPlainTextEdit>
  <QPointer>
  <QProgressBar>
  <QPushButton>
  <QScrollArea>
  <QScrollBar>
  <QSettings>
  <QSplitter>
  <QTimer>
  <QTreeView>
  <QVBoxLayout>
  <QWidget>
  <algorithm>
  <atomic>
  <chrono>
  <filesystem>
  <functional>
  <map>
  <memory>
  <mutex>
  <optional>
  <set>
  <string>
  <thread>
  <unordered_map>
  <utility>
  <vector>
)

# ccache caches a compile that uses a precompiled header only when it may be
# sloppy about the macros and time stamps baked into it; without that, every
# such compile runs uncached. Targets with a precompiled header run ccache
# with those two added to the sloppiness already configured.
set(CULL_PCH_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 _cull_launcher)
  get_filename_component(_cull_launcher_name "${_cull_launcher}" NAME)
  if(_cull_launcher_name STREQUAL "ccache")
    execute_process(COMMAND "${_cull_launcher}" --get-config sloppiness
      OUTPUT_VARIABLE _cull_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE "[ ,]+" ";" _cull_sloppiness "${_cull_sloppiness}")
    list(APPEND _cull_sloppiness pch_defines time_macros)
    list(REMOVE_DUPLICATES _cull_sloppiness)
    list(REMOVE_ITEM _cull_sloppiness "")
    list(JOIN _cull_sloppiness "," _cull_sloppiness)
    set(CULL_PCH_LAUNCHER env "CCACHE_SLOPPINESS=${_cull_sloppiness}" ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

# cull_precompile_headers(TARGET HEADER...): HEADERs precompiled for TARGET.
function(cull_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CULL_PCH_LAUNCHER)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CULL_PCH_LAUNCHER})
  endif()
endfunction()
