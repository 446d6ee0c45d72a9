# What `cmake --install` puts where (GNUInstallDirs): both programs, and the
# files a desktop needs to find the window program (menu entry, icon, AppStream
# metainfo), the manual pages and bash completion.
set(CULL_APP_ID com.brevant.PhotoCulling)
set(CULL_DATA ${PROJECT_SOURCE_DIR}/data)
set(CULL_GENERATED_DATA ${PROJECT_BINARY_DIR}/data)

install(TARGETS brevant-cull RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CULL_DATA}/completion/brevant-cull
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages, compressed as Debian installs them.
find_program(GZIP gzip REQUIRED)
set(man_pages brevant-cull.1)
if(CULL_BUILD_APP)
  list(APPEND man_pages brevant-photo-culling.1)
endif()
set(man_outputs)
foreach(page IN LISTS man_pages)
  set(out ${CULL_GENERATED_DATA}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CULL_GENERATED_DATA}/man
    COMMAND ${GZIP} -9 -n -c ${CULL_DATA}/man/${page} > ${out}
    DEPENDS ${CULL_DATA}/man/${page}
    VERBATIM)
  list(APPEND man_outputs ${out})
endforeach()
add_custom_target(cull_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(CULL_BUILD_APP)
  install(TARGETS brevant-photo-culling RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CULL_DATA}/${CULL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CULL_DATA}/${CULL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon is drawn as SVG; the fixed sizes are rendered from it here.
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_svg ${CULL_DATA}/icons/${CULL_APP_ID}.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(icon_outputs)
  foreach(size 48 128 256)
    set(dir ${CULL_GENERATED_DATA}/icons/${size}x${size})
    add_custom_command(OUTPUT ${dir}/${CULL_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${CULL_APP_ID}.png ${icon_svg}
      DEPENDS ${icon_svg}
      VERBATIM)
    list(APPEND icon_outputs ${dir}/${CULL_APP_ID}.png)
    install(FILES ${dir}/${CULL_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(cull_icons ALL DEPENDS ${icon_outputs})
endif()
