# bash completion for bin2load and load2bin: --help and --version first (and
# bin2load's --from, then its formats), file names for the two files, the
# widths for the third argument, nothing for the start address.
_bin2load()
{
    local current=${COMP_WORDS[COMP_CWORD]} position=$COMP_CWORD options='--help --version'
    local takes_format=
    [[ ${COMP_WORDS[0]##*/} == bin2load ]] && takes_format=yes options="--from $options"
    COMPREPLY=()
    if [[ $position -eq 1 && $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
        return
    fi
    # After --from FORMAT, the arguments are those of a run without it.
    if [[ $takes_format && ${COMP_WORDS[1]} == --from ]]; then
        if [[ $position -eq 2 ]]; then
            mapfile -t COMPREPLY < <(compgen -W 'binary elf ihex srec' -- "$current")
            return
        fi
        position=$((position - 2))
    fi
    case $position in
    1 | 2)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$current")
        ;;
    3)
        mapfile -t COMPREPLY < <(compgen -W '16 32 64' -- "$current")
        ;;
    esac
}
complete -F _bin2load bin2load load2bin
