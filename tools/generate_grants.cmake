# Turns src/config/command_grants.txt into a sorted constant table (run at configure time).
# In: GRANTS_FILE, OUTPUT_FILE.
file(STRINGS ${GRANTS_FILE} lines REGEX "^plugin:")
list(SORT lines COMPARE STRING)
set(rows "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+) ([0-9]+)( ([0-9]+))?$" matched "${line}")
  if(NOT matched)
    message(FATAL_ERROR "command_grants.txt: cannot read line: ${line}")
  endif()
  set(scope 0)
  if(CMAKE_MATCH_4)
    set(scope ${CMAKE_MATCH_4})
  endif()
  string(APPEND rows "    {\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}, ${scope}},\n")
endforeach()
file(WRITE ${OUTPUT_FILE}.tmp
"// Generated from src/config/command_grants.txt; do not edit.
#include \"config/command_grants.h\"

namespace vellumine::config {

static const GrantRow kRows[] = {
${rows}};

std::span<const GrantRow> commandGrantRows()
{
    return kRows;
}

} // namespace vellumine::config
")
file(COPY_FILE ${OUTPUT_FILE}.tmp ${OUTPUT_FILE} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT_FILE}.tmp)
