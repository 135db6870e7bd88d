# bash completion for zaf-pack: commands, each command's options, the values of --method,
# files and folders, and the entry names of the file given to extract.
_zaf_pack() {
    local cur prev cmd="" sfx="" i word
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $cmd ]]; then
            case $word in create | list | test | extract) cmd=$word ;; esac
        elif [[ -z $sfx && $word != -* && ${COMP_WORDS[i-1]} != -C && ${COMP_WORDS[i-1]} != --directory ]]; then
            sfx=$word
        fi
    done
    if [[ -z $cmd ]]; then
        COMPREPLY=($(compgen -W "create list test extract --help --version -V" -- "$cur"))
        return
    fi
    case $prev in
        --method) COMPREPLY=($(compgen -W "auto lzw stored" -- "$cur")); return ;;
        --target) COMPREPLY=($(compgen -W "dos linux windows" -- "$cur")); return ;;
        -C | --directory) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --stub | --banner-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --banner | --name | --as | -j | --jobs) return ;;
    esac
    local opts
    case $cmd in
        create) opts="--as --banner --banner-file --name --method --no-zero-offset --stub --target -j --jobs -1 --fast -2 -3 -4 -5 -6 -7 -8 -9 --best --help" ;;
        list) opts="--porcelain --help" ;;
        test) opts="--help" ;;
        extract) opts="-C --directory --replace -k --keep --force -O --to-stdout -q --quiet -v --verbose --help" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    elif [[ $cmd == extract && -n $sfx && -f $sfx ]]; then
        COMPREPLY=($(compgen -W "$(zaf-pack list --porcelain "$sfx" 2>/dev/null | cut -f1)" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _zaf_pack zaf-pack
