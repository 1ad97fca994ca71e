# fish completion for bin2load and load2bin, installed under both names:
# file names for the two files, the widths for the third argument.
for program in bin2load load2bin
    complete -c $program -l help -d 'Show the usage and what the program does'
    complete -c $program -l version -d 'Show the name and version'
    complete -c $program -n 'test (count (commandline -opc)) -eq 3' -x -a '16 32 64' -d 'Word width in bits'
    complete -c $program -n 'test (count (commandline -opc)) -ge 4' -x
end
