# Stands in for a browser test when a tool it needs was not found at configure time: a failure
# in CI, a skip on a developer's machine.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  message(FATAL_ERROR "FALHA: ${WHAT} não encontrado (obrigatório no CI)")
endif()
message("SKIP: ${WHAT} não encontrado")
