#!/usr/bin/env zsh
# The zsh side of the zsh completion tests: completes command lines in a real
# interactive zsh (under zsh/zpty), loaded as the guide says: the folder on
# fpath, then compinit. What the completion functions hand compadd is what
# the line offers.
#   zsh -f completion_zsh.zsh COMPLETION_DIR CASES_FILE
# Each line of CASES_FILE is OFFERS, the unit separator (\037) and LINE: completing LINE (the cursor at
# its end) offers exactly OFFERS, space-separated and sorted; run in the
# current folder. Prints a FAIL line for each case that does not, and ends
# with status 1 if any did not.
emulate -L zsh
setopt no_unset
zmodload zsh/zpty || { print -u2 "FAIL: zsh has no zsh/zpty"; exit 1 }

completion_dir=${1:A} cases_file=$2
scratch=$(mktemp -d)
trap 'rm -rf -- $scratch' EXIT

# The interactive shell's startup: the completions loaded, and compadd
# wrapped so that it writes each match it is given (that the word on the
# line matches) to $scratch/offers before it adds them. ^X writes the
# marker that says the completion before it is done.
cat >$scratch/.zshrc <<RC
PS1='ready> '
fpath=(${(q)completion_dir} \$fpath)
autoload -U compinit
compinit -u -d ${(q)scratch}/.zcompdump
zstyle ':completion:*' menu no
compadd() {
    # A call that collects matches for its caller adds none: as it is.
    if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
        builtin compadd "\$@"
        return
    fi
    local -a hits
    builtin compadd -O hits "\$@"
    (( \$#hits )) && print -rl -- \$hits >>${(q)scratch}/offers
    builtin compadd "\$@"
}
done-marker() { print -r -- '--done--' >>${(q)scratch}/offers; BUFFER= }
zle -N done-marker
bindkey '^I' complete-word
bindkey '^X' done-marker
RC

failures=0 cases=0
offered() {
    local line=$1 got
    : >| $scratch/offers
    zpty completing "ZDOTDIR=${(q)scratch} zsh -i"
    # Typed once the prompt shows: zsh drops what comes before.
    local shown
    zpty -r completing shown '*ready> '
    zpty -w -n completing "$line"$'\t'$'\C-x'
    local tries=0
    until grep -qx -- '--done--' $scratch/offers 2>/dev/null; do
        (( ++tries < 200 )) || { print -u2 "FAIL: zsh did not finish completing '$line'"; break }
        sleep 0.05
    done
    zpty -d completing
    grep -vx -- '--done--' $scratch/offers | LC_ALL=C sort -u | paste -sd ' ' -
    return 0
}

while IFS=$'\037' read -r want line; do
    [[ -z $line ]] && continue
    (( ++cases ))
    got=$(offered $line)
    if [[ $got != $want ]]; then
        print -ru2 -- "FAIL: zsh: completing '$line|' offers '$got', expected '$want'"
        (( ++failures ))
    fi
done <$cases_file
print "zsh: $cases cases, $failures failed"
(( failures == 0 ))
