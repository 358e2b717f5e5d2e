# The version is set once, in project(); everything that shows it must say the same:
#   cmake -DVERSION=1.0 -DSOURCE=<tree> -DPROGRAMS="<korvent>;<korvent-nodes>;<korvent-digest>" -P version.cmake
set(wrong "")
string(REPLACE "." "\\." version "${VERSION}")

foreach(page korvent korvent-nodes korvent-digest)
  file(STRINGS ${SOURCE}/man/${page}.1 title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"korvent ${version}\"")
    string(APPEND wrong "man/${page}.1: ${title}\n")
  endif()
endforeach()

file(STRINGS ${SOURCE}/debian/changelog entries REGEX "^korvent \\(")
list(GET entries 0 latest)
if(NOT latest MATCHES "^korvent \\(${version}(-[^)]*)?\\) ")
  string(APPEND wrong "debian/changelog: ${latest}\n")
endif()

file(STRINGS ${SOURCE}/README.md packages REGEX "korvent_[0-9][^_]*_")
if(NOT packages)
  string(APPEND wrong "README.md names no package file\n")
endif()
foreach(line IN LISTS packages)
  if(NOT line MATCHES "korvent_${version}_")
    string(APPEND wrong "README.md: ${line}\n")
  endif()
endforeach()

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${program} --version OUTPUT_VARIABLE answer RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT answer MATCHES " ${version}\n")
    get_filename_component(name ${program} NAME)
    string(APPEND wrong "${name} --version: ${answer}\n")
  endif()
endforeach()

if(wrong)
  message(FATAL_ERROR "not version ${VERSION}:\n${wrong}")
endif()
