# fish completion for vantrel_bootloader2_tool: file names for its five file
# arguments (BOOT2, APP1, APP2, THIRD, OUTPUT), nothing for the numbers.
# Installed as /usr/share/fish/vendor_completions.d/vantrel_bootloader2_tool.fish;
# by hand:
#   source completion/vantrel_bootloader2_tool.fish

# Whether the word being completed is one of the five files: the twelve
# arguments by position are BOOT2 APP1 APP1_ADDR APP1_STATUS APP2 APP2_ADDR
# APP2_STATUS THIRD THIRD_ADDR THIRD_STATUS OUTPUT TWO_PROGRAMS.
function __vantrel_bootloader2_tool_file
    contains -- (count (commandline -opc)) 1 2 5 8 11
end

complete -c vantrel_bootloader2_tool -e
complete -c vantrel_bootloader2_tool -n 'not __vantrel_bootloader2_tool_file' -f
complete -c vantrel_bootloader2_tool -n __vantrel_bootloader2_tool_file -F
