# Lays out the distribution directory: INSTALL.EXE built from INSTALL.SCR by the builder,
# RINGOT.COM, MORVANDA.EXE, MORVANDA.HLP and MORVANDA.DOC.
#
# cmake -DKITWEAVE=<builder> -DSCRIPT=<INSTALL.SCR> -DRINGOT=<ringot> -DMORVANDA=<morvanda>
#       -DDOC=<MORVANDA.DOC> [-DHELP=<MORVANDA.HLP>] -DOUT=<directory> -P make_dist.cmake
foreach(v KITWEAVE SCRIPT RINGOT MORVANDA DOC OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make_dist.cmake: ${v} is not set")
  endif()
endforeach()

set(stage ${OUT}.stage)
file(REMOVE_RECURSE ${stage} ${OUT})
file(MAKE_DIRECTORY ${stage} ${OUT})
# The builder reads itself as KITWEAVE.EXE in its current directory.
file(COPY_FILE ${KITWEAVE} ${stage}/KITWEAVE.EXE)
file(COPY_FILE ${SCRIPT} ${stage}/INSTALL.SCR)
execute_process(COMMAND ${stage}/KITWEAVE.EXE B WORKING_DIRECTORY ${stage}
                OUTPUT_VARIABLE built RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${stage}/INSTALL.EXE OR NOT built STREQUAL "\nBuilding INSTALL.EXE\n")
  message(FATAL_ERROR "building INSTALL.EXE failed:${built}")
endif()
file(COPY_FILE ${stage}/INSTALL.EXE ${OUT}/INSTALL.EXE)
file(REMOVE_RECURSE ${stage})
file(COPY_FILE ${RINGOT} ${OUT}/RINGOT.COM)
file(COPY_FILE ${MORVANDA} ${OUT}/MORVANDA.EXE)
file(COPY_FILE ${DOC} ${OUT}/MORVANDA.DOC)
if(DEFINED HELP AND EXISTS "${HELP}")
  file(COPY_FILE ${HELP} ${OUT}/MORVANDA.HLP)
else()
  # The help file is not built in this tree yet: an empty one keeps the package complete.
  message(WARNING "no help file to put in the distribution: MORVANDA.HLP is empty")
  file(WRITE ${OUT}/MORVANDA.HLP "")
endif()
message(STATUS "Distribution laid out in ${OUT}")
