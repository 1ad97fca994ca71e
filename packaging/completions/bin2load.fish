# fish completion for bin2load and load2bin, installed under both names:
# file names for the two files, the widths for the third argument;
# bin2load's --from and its formats, first.

# The position of the word being completed, as without --from FORMAT.
function __bin2load_position
    set -l words (commandline -opc)
    set -l position (count $words)
    if test $position -ge 3; and test "$words[2]" = --from
        set position (math $position - 2)
    end
    echo $position
end

for program in bin2load load2bin
    complete -c $program -l help -d 'Show the usage and what the program does'
    complete -c $program -l version -d 'Show the name and version'
    complete -c $program -n 'test (__bin2load_position) -eq 3' -x -a '16 32 64' -d 'Word width in bits'
    complete -c $program -n 'test (__bin2load_position) -ge 4' -x
end
complete -c bin2load -n 'test (count (commandline -opc)) -eq 1' -l from -x -a 'binary elf ihex srec' -d 'Input format'
