# Warnings on for every target of ours, set per target so that GoogleTest and system headers are
# left alone.
function(zelquor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
