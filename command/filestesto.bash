# bash completion for filestesto: its verbs, each verb's options, file
# names where a FILE is due, and the names in that FILE where a NAME is.
# The verbs, options and operands come from `filestesto --help`, whose
# usage lines are made from the command's table of verbs.

# The usage line of each verb, without "usage:" and "filestesto".
_filestesto_usage()
{
    command filestesto --help 2>/dev/null | sed -n 's/^\(usage:\)\{0,1\} *filestesto \([a-z][a-z]*\) \(.*\)$/\2 \3/p'
}

_filestesto()
{
    local cur=${COMP_WORDS[COMP_CWORD]} line verb
    local -a usage words
    mapfile -t usage < <(_filestesto_usage)
    if ((COMP_CWORD == 1)); then
        local verbs=
        for line in "${usage[@]}"; do verbs+=" ${line%% *}"; done
        mapfile -t COMPREPLY < <(compgen -W "$verbs --help --version" -- "$cur")
        return
    fi
    verb=${COMP_WORDS[1]}
    if [[ $verb == --help || $verb == -h ]]; then
        local verbs=
        for line in "${usage[@]}"; do verbs+=" ${line%% *}"; done
        mapfile -t COMPREPLY < <(compgen -W "$verbs" -- "$cur")
        return
    fi
    for line in "${usage[@]}"; do
        [[ ${line%% *} == "$verb" ]] && break
        line=
    done
    [[ -n $line ]] || return
    # Operands that may come again, as "[NAME VALUE]..." ends set's line.
    local -a again=()
    if [[ $line =~ \[([A-Z][A-Z\ ]*)\]\.\.\.$ ]]; then
        read -r -a again <<<"${BASH_REMATCH[1]}"
        line=${line%\[*}
    fi
    read -r -a words <<<"${line//[\[\]|]/ }"
    local options= operands=() word
    for word in "${words[@]:1}"; do
        case $word in
        -*) options+=" $word" ;;
        *) operands+=("$word") ;;
        esac
    done
    [[ $options == *" -z"* ]] && options+=" --null"
    # Which operand is due: the words after the verb that are not options.
    local i due=0 file= dashes=
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $dashes && $word == -- ]]; then
            dashes=1
        elif [[ -n $dashes || $word != -?* ]]; then
            ((due == 0)) && file=$word
            due=$((due + 1))
        fi
    done
    if [[ -z $dashes && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
        return
    fi
    if ((due >= ${#operands[@]} && ${#again[@]} > 0)); then
        operands+=("${again[(due - ${#operands[@]}) % ${#again[@]}]}")
        due=$((${#operands[@]} - 1))
    fi
    case ${operands[due]-} in
    FILE)
        compopt -o filenames 2>/dev/null || :
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    NAME)
        # The names of the store, NUL-ended, as list -z gives them.
        local -a names
        mapfile -d '' -t names < <(command filestesto list -z -- "$file" 2>/dev/null | sed -z -n 'p;n')
        COMPREPLY=()
        for word in "${names[@]}"; do
            [[ $word == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
        done
        ;;
    esac
}
complete -F _filestesto filestesto
