# bash completion for bin2load and load2bin: --help and --version first,
# file names for the two files, the widths for the third argument, nothing
# for the start address.
_bin2load()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if [[ $COMP_CWORD -eq 1 && $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$current")
        return
    fi
    case $COMP_CWORD in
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
