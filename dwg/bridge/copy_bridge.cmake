# Copies the Node.js decoder beside the programs: its script, its lib/ folder, its notices and the
# packages `npm ci` installed, so that a bin/ folder moved or installed elsewhere still reads DWG.
#   cmake -DSOURCE=<dwg/bridge> -DTARGET=<bin/dwg-bridge> -P copy_bridge.cmake
# lib/ is copied afresh, so that a script removed from the tree does not linger beside the program.
file(REMOVE_RECURSE "${TARGET}/lib")
file(COPY "${SOURCE}/kalvenor_dwg_bridge.mjs" "${SOURCE}/package.json" "${SOURCE}/LICENSE"
          "${SOURCE}/NOTICE" "${SOURCE}/lib"
     DESTINATION "${TARGET}")
# Without installed packages the copy cannot decode either; the program then says they are missing.
if(EXISTS "${SOURCE}/node_modules")
  file(COPY "${SOURCE}/node_modules" DESTINATION "${TARGET}")
endif()
