#!/usr/bin/env bash
# Journals cut, damaged, of another run or held by a run beside this one.
# A last record cut short or failing its checksum is dropped with one line
# and the run resumes to the uninterrupted run's results; a journal of
# another instance content, other arguments or another build, or of an
# earlier format, or damaged anywhere else (a record copied from another
# experiment's journal or relabelled to another trial fails its checksum),
# is refused with status 2 and one line naming it and how to discard it,
# before any log is made and without touching the journal; a journal
# another run holds is left alone, and this run goes on without one.
#   damaged_journals.sh <quorlan_paused> <instance>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../seams/lib.sh"
program=$(realpath "$1")
instance=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(eil51.tsp 0.1 1 0.02)
perf=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
div=Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
journal=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.journal
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }
export QUORLAN_THREADS=1

mkdir "$work/reference"
cp "$instance" "$work/reference/eil51.tsp"
(cd "$work/reference" && "$program" "${args[@]}" > stdout) || { echo "the uninterrupted run failed"; exit 1; }

# A journal of three trials, from a run killed once the third was kept.
mkdir "$work/kept"
cp "$instance" "$work/kept/eil51.tsp"
(
  cd "$work/kept" || exit 1
  start_paused journal_kept:3 "$work/note" "$program" "${args[@]}" > /dev/null
  wait_paused "$work/note" journal_kept && resume_with KILL
  wait_status
) 2> /dev/null
[ -s "$work/kept/$journal" ] || { echo "no journal from the killed run"; exit 1; }

# The journal of another experiment on the same instance (evaporation rate
# 0.05), killed the same way: its records are grafted into this one's.
mkdir "$work/rho"
cp "$instance" "$work/rho/eil51.tsp"
(
  cd "$work/rho" || exit 1
  start_paused journal_kept:3 "$work/note" "$program" eil51.tsp 0.1 1 0.05 > /dev/null
  wait_paused "$work/note" journal_kept && resume_with KILL
  wait_status
) 2> /dev/null
rho_journal=$work/rho/Performance_D_0.10_S_1_Evap_0.05_eil51.tsp.journal
[ -s "$rho_journal" ] || { echo "no journal from the killed run at rho 0.05"; exit 1; }

# Rewrites the journal ($1) with python: $2 is the expression of the new
# bytes from the old ones, b; header(b, old, new) replaces a header line and
# puts the header's checksum right, so that only that field differs.
edit() {
  python3 - "$1" "$2" << 'EOF'
import hashlib, sys
path, expression = sys.argv[1], sys.argv[2]
def header(b, old, new):
    end = b.index(b"header_sha256: ")
    body = b[:end].replace(old, new, 1)
    rest = b[b.index(b"\n", end) + 1:]
    return body + b"header_sha256: " + hashlib.sha256(body).hexdigest().encode() + b"\n" + rest
def flip(b, at):
    return b[:at] + bytes([b[at] ^ 0x40]) + b[at + 1:]
first_record = lambda b: b.index(b"\nrecord ") + 1
def header_sum(b):
    at = b.index(b"header_sha256: ") + 15
    return b[at:at + 64]
def record_sum(under, trial, payload):
    # A record's checksum: of the header's checksum, the trial, the payload.
    return hashlib.sha256(under + b" %d\n" % trial + payload).hexdigest().encode()
def rewrite(b, trial, change, under=None):
    # The record of `trial` with its payload changed by `change`, signed
    # under the header checksum `under` (by default this journal's).
    at = b.index(b"\nrecord %d " % trial) + 1
    framing_end = b.index(b"\n", at) + 1
    size = int(b[at:framing_end].split()[2])
    payload = bytearray(b[framing_end:framing_end + size])
    change(payload)
    under = header_sum(b) if under is None else under
    framing = b"record %d %d %s\n" % (trial, size, record_sum(under, trial, bytes(payload)))
    return b[:at] + framing + bytes(payload) + b[framing_end + size:]
def recarry(b, trial, assumed, matters):
    # The record of `trial` as if it had started from `assumed`, and that
    # carry had changed its first deposit: payload fields 2 and 3.
    def change(p):
        p[4:12] = assumed.to_bytes(4, "little") + matters.to_bytes(4, "little")
    return rewrite(b, trial, change)
def foreign(b, trial, old=b"change_degree: 0.1\n", new=b"change_degree: 0.2\n"):
    # The record of `trial` as another experiment's journal holds it: signed
    # under that journal's header (this one's with the line `old` made `new`).
    other = b[:b.index(b"header_sha256: ")].replace(old, new, 1)
    assert other != b[:b.index(b"header_sha256: ")]
    return rewrite(b, trial, lambda p: None, under=hashlib.sha256(other).hexdigest().encode())
def record_span(b, trial):
    # Where the record of `trial` begins and ends, framing line included.
    at = b.index(b"\nrecord %d " % trial) + 1
    framing_end = b.index(b"\n", at) + 1
    return at, framing_end + int(b[at:framing_end].split()[2])
def graft(b, donor, trial):
    # The record of `trial` replaced by the donor journal's record of it, byte for byte.
    d = open(donor, "rb").read()
    at, end = record_span(b, trial)
    d_at, d_end = record_span(d, trial)
    return b[:at] + d[d_at:d_end] + b[end:]
def relabel(b, trial, label):
    # The record of `trial` relabelled as trial `label`, in its framing and
    # its payload, with a checksum of the payload alone made right for it.
    at = b.index(b"\nrecord %d " % trial) + 1
    framing_end = b.index(b"\n", at) + 1
    size = int(b[at:framing_end].split()[2])
    payload = label.to_bytes(4, "little") + b[framing_end + 4:framing_end + size]
    framing = b"record %d %d %s\n" % (label, size, hashlib.sha256(payload).hexdigest().encode())
    return b[:at] + framing + payload + b[framing_end + size:]
def other_build(b, change=lambda p: None):
    # The journal as another build kept it: its build line another, every
    # record signed under the header that makes, its payload changed by
    # `change` (numbers this build does not give).
    b = header(b, b"build: ", b"build: commit 0123456789ab was ")
    for trial in range(1, 31):
        if b"\nrecord %d " % trial in b:
            b = rewrite(b, trial, change)
    return b
b = open(path, "rb").read()
open(path, "wb").write(eval(expression))
EOF
}

# Makes the file one this run cannot open for writing: append-only for
# root (whom no permission stops), read-only for anyone else.
unwritable() {
  if [ "$(id -u)" -eq 0 ]; then chattr +a "$1"; else chmod 0444 "$1"; fi
}

# case name | what is done to the folder | arguments | status | standard error (regex; "-": none)
# | results: "same" (the uninterrupted run's), or "none" (no log, journal unchanged)
cases="
last record cut short|truncate -s -100 \$journal|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal: its last record \\(trial 3\\) is cut short; it is dropped, and that trial runs again\$|same
framing line cut short|edit \$journal 'b[:b.rindex(b\"record \") + 9]'|eil51.tsp 0.1 1 0.02|0|its last record is cut short; it is dropped|same
last record fails its checksum|edit \$journal 'flip(b, len(b) - 10)'|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal: its last record \\(trial 3\\) fails its checksum; it is dropped, and that trial runs again\$|same
first record fails its checksum|edit \$journal 'flip(b, first_record(b) + 200)'|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal cannot be used: its record 1 \\(trial 1\\) fails its checksum; to discard it and start afresh \\(its finished trials are lost\\), remove it: rm \$journal\$|none
bytes between records|edit \$journal 'b[:first_record(b)] + b\"x\" + b[first_record(b):]'|eil51.tsp 0.1 1 0.02|2|cannot be used: the bytes after its record 0 are not a record;|none
not a journal|echo 'my notes' > \$journal|eil51.tsp 0.1 1 0.02|2|cannot be used: it is not a journal of this program;|none
another format version|edit \$journal 'b.replace(b\"quorlan journal 2\", b\"quorlan journal 3\", 1)'|eil51.tsp 0.1 1 0.02|2|cannot be used: it was kept by another version of the program, in journal format 3,|none
a journal of the earlier format|printf 'quorlan journal 1\\ninstance: eil51.tsp\\n' > \$journal|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal cannot be used: it was kept by another version of the program, in journal format 1, which this one \\(format 2\\) does not read; to discard it and start afresh \\(its finished trials are lost\\), remove it: rm \$journal\$|none
a record copied from another experiment's journal|edit \$journal 'foreign(b, 1)'|eil51.tsp 0.1 1 0.02|2|cannot be used: its record 1 \\(trial 1\\) fails its checksum;|none
a record grafted from another experiment's journal (rho 0.05), in the middle|edit \$journal \"graft(b, '\$rho_journal', 2)\"|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal cannot be used: its record 2 \\(trial 2\\) fails its checksum; to discard it and start afresh \\(its finished trials are lost\\), remove it: rm \$journal\$|none
the last record grafted from another experiment's journal (rho 0.05)|edit \$journal \"graft(b, '\$rho_journal', 3)\"|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal: its last record \\(trial 3\\) fails its checksum; it is dropped, and that trial runs again\$|same
a record of another instance content's journal, in the middle|edit \$journal 'foreign(b, 2, b\"instance_sha256: \", b\"instance_sha256: 0\")'|eil51.tsp 0.1 1 0.02|2|cannot be used: its record 2 \\(trial 2\\) fails its checksum;|none
a record relabelled to another trial|edit \$journal 'relabel(b, 2, 4)'|eil51.tsp 0.1 1 0.02|2|cannot be used: its record 2 \\(trial 4\\) fails its checksum;|none
the last record copied from another experiment's journal|edit \$journal 'foreign(b, 3)'|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal: its last record \\(trial 3\\) fails its checksum; it is dropped, and that trial runs again\$|same
header fails its checksum|edit \$journal 'b.replace(b\"trials: 30\", b\"trials: 31\", 1)'|eil51.tsp 0.1 1 0.02|2|cannot be used: its header fails its checksum;|none
another build's header over this journal's records|edit \$journal 'header(b, b\"build: \", b\"build: commit 0123456789ab was \")'|eil51.tsp 0.1 1 0.02|2|cannot be used: its record 1 \\(trial 1\\) fails its checksum;|none
another build that gives the same numbers|edit \$journal 'other_build(b)'|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal was kept by another build of the program \\(commit 0123456789ab was .*\\); this build runs its trial [0-9]+ again, to see that it gives the same numbers\$|same
another build that does not|edit \$journal 'other_build(b, lambda p: p.__setitem__(48, p[48] ^ 1))'|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal was kept by another build of the program \\(commit 0123456789ab was .*\\), and this build does not repeat its trial [0-9]+ bit for bit; finish the run with that build, or, to discard it and start afresh \\(its finished trials are lost\\), remove it: rm \$journal\$|none
the header's checksum line damaged|edit \$journal 'b.replace(b\"header_sha256: \", b\"header_sha256 \", 1)'|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal cannot be used: its header is damaged or cut short, and is not the start of this run's; to discard it|none
a journal's first line, then other bytes|edit \$journal 'b[:b.index(b\"\\n\") + 1] + b\"my notes\\n\"'|eil51.tsp 0.1 1 0.02|2|cannot be used: its header is damaged or cut short, and is not the start of this run's;|none
the last record's framing line damaged|edit \$journal 'flip(b, b.rindex(b\"\\nrecord \") + 3)'|eil51.tsp 0.1 1 0.02|0|^quorlan: the journal \$journal: its last record is damaged in its framing line; it is dropped, and that trial runs again\$|same
the framing line of a record before the last|edit \$journal 'flip(b, b.index(b\"\\nrecord 2 \") + 3)'|eil51.tsp 0.1 1 0.02|2|cannot be used: the bytes after its record 1 are not a record;|none
another instance content|echo 'EOF' >> eil51.tsp|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal was kept by a run of another instance content, not of this one;|none
other arguments|mv \$journal Performance_D_0.20_S_1_Evap_0.02_eil51.tsp.journal|eil51.tsp 0.2 1 0.02|2|the journal Performance_D_0.20_S_1_Evap_0.02_eil51.tsp.journal was kept by a run of other arguments \\(change_degree 0.1 where this run has 0.2\\), not of this one;|none
the same setting written otherwise|:|eil51.tsp 0.10 1 2e-2|0|^quorlan: resumed: 3 of the 30 trials were taken from the journal \$journal\$|same
a record whose carry the trial before does not confirm|edit \$journal 'recarry(b, 2, 1, 1)'|eil51.tsp 0.1 1 0.02|0|^quorlan: resumed: 2 of the 30 trials were taken from the journal \$journal\$|same
a record that waits for the trial run again before it|edit \$journal 'rewrite(recarry(b, 2, 1, 1), 3, lambda p: p.__setitem__(slice(8, 12), bytes([1, 0, 0, 0])))'|eil51.tsp 0.1 1 0.02|0|^quorlan: resumed: in all, 2 of the 30 trials were taken from the journal \$journal\$|same
an empty journal|: > \$journal|eil51.tsp 0.1 1 0.02|0|-|same
a header cut short|truncate -s 30 \$journal|eil51.tsp 0.1 1 0.02|0|-|same
a link to the journal|mv \$journal kept && ln -s kept \$journal|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal is a symbolic link, which a run does not follow: put the file it leads to in its place, or remove the link: rm \$journal\$|none
a dangling link|rm \$journal && ln -s nowhere \$journal|eil51.tsp 0.1 1 0.02|2|is a symbolic link, which a run does not follow|none
a link to an empty file|rm \$journal && : > empty && ln -s empty \$journal|eil51.tsp 0.1 1 0.02|2|is a symbolic link, which a run does not follow|none
a FIFO|rm \$journal && mkfifo \$journal|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal is not a regular file \\(a FIFO\\); remove it: rm \$journal\$|none
one that cannot be opened for writing|unwritable \$journal|eil51.tsp 0.1 1 0.02|2|^quorlan: the journal \$journal cannot be opened for writing \\([^)]*\\); to resume from it, make it writable by this run; to discard it and start afresh \\(its finished trials are lost\\), remove it: rm \$journal\$|none
"

while IFS='|' read -r case setup arguments want_status want_stderr want_results; do
  [ -z "$case" ] && continue
  run=$work/case
  rm -rf "$run"
  cp -r "$work/kept" "$run"
  cd "$run" || exit 1
  failed_before=$failures
  eval "$setup"
  before=$(find . -type f -exec sha256sum {} + | sort -k2)
  read -ra argv <<< "$arguments"
  "$program" "${argv[@]}" > stdout 2> stderr
  status=$?
  want_stderr=${want_stderr//\$journal/$journal}
  [ "$status" -eq "$want_status" ] || fail "status $status, expected $want_status"
  if [ "$want_stderr" = - ]; then
    [ -s stderr ] && fail "standard error: $(cat stderr)"
  else
    # The line, and for a resumed run the line that tells the trials taken.
    others=$(grep -Ev -- "$want_stderr" stderr |
      grep -Ev "^quorlan: resumed: [0-9]+ of the 30 trials were taken from the journal $journal(; [0-9]+ more are taken if the trials run again before them confirm the carry they started from)?$" |
      grep -Ev "^quorlan: the journal $journal was kept by another build of the program \(.*\); this build runs its trial [0-9]+ again, to see that it gives the same numbers$")
    grep -Eq -- "$want_stderr" stderr && [ -z "$others" ] || fail "standard error: $(cat stderr)"
  fi
  if [ "$want_results" = same ]; then
    cmp -s stdout "$work/reference/stdout" || fail "console differs"
    cmp -s "$work/reference/$perf" Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt || fail "performance log differs"
    cmp -s "$work/reference/$div" Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt || fail "diversity log differs"
    ls ./*.journal > /dev/null 2>&1 && fail "a journal is left"
  else
    rm -f stdout stderr
    [ "$(find . -type f -exec sha256sum {} + | sort -k2)" = "$before" ] || fail "the folder changed"
  fi
  chattr -a "$run/$journal" 2> /dev/null
  cd "$work" || exit 1
  [ $failures -eq $failed_before ] && echo "ok $case"
done <<< "$cases"

# A journal another run holds: this run keeps none, and leaves it as it is.
case="held by another run"
rm -rf "$work/case"
cp -r "$work/kept" "$work/case"
cd "$work/case" || exit 1
before=$(sha256sum "$journal")
flock "$journal" "$program" "${args[@]}" > stdout 2> stderr
status=$?
[ "$status" -eq 0 ] || fail "status $status"
grep -qx "quorlan: another run with these arguments holds the journal $journal; this run keeps none and cannot be resumed if stopped" stderr ||
  fail "standard error: $(cat stderr)"
cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" || fail "results differ"
[ "$(sha256sum "$journal")" = "$before" ] || fail "the journal changed"
cd "$work" || exit 1

# A journal that cannot take a record (4 KiB of file size allowed: its
# header, not a record of 100 iterations; the logs are smaller) costs only
# the resume: one line, and the results and status of a run without one.
case="a file-size limit on the journal"
rm -rf "$work/case"
mkdir "$work/case"
cp "$instance" "$work/case/eil51.tsp"
cd "$work/case" || exit 1
# (standard output through a pipe, which the limit does not reach)
(ulimit -f 4 && exec "$program" "${args[@]}" 2> stderr) | cat > stdout
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "status $status"
grep -qx "quorlan: cannot write the journal $journal (File too large); it held no trial yet and is removed; the run goes on without one and cannot be resumed if stopped" stderr &&
  [ "$(wc -l < stderr)" -eq 1 ] || fail "standard error: $(cat stderr)"
cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" && cmp -s "$div" "$work/reference/$div" ||
  fail "results differ"
[ -e "$journal" ] && fail "the journal is left"
cd "$work" || exit 1

[ $failures -eq 0 ] && echo "ok: every cut, damaged, foreign or held journal handled"
exit $((failures > 0))
