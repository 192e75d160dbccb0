# What the benchmark scripts share; they source this file.
#
#   generate_patches N DIR [SIZE]
#
# Writes N patches named patch00000.pch ... into DIR, each an old (2.00) patch
# that needs converting, of about SIZE bytes (default 8000): a header, then
# modules until the size is reached, then notes.
generate_patches() {
    local n=$1 dir=$2 size=${3:-8000}
    mkdir -p "$dir"
    awk -v n="$n" -v dir="$dir" -v size="$size" 'BEGIN {
        head = "[Header]\r\nInfo=Clavia Nord Modular patch file\r\nVersion=Nord Modular patch 2.00\r\n"
        head = head "Name=Generated\r\nVoices=1\r\n\r\n[Voices]\r\n0=4210752\r\n"
        body = ""
        for (m = 1; length(body) < size - 200; m++) {
            body = body "\r\n[Module " m "]\r\n"
            if (m % 3 == 0) body = body "Type=60\r\n"; else if (m % 3 == 1) body = body "Type=51\r\n"; else body = body "Type=43\r\n"
            body = body "Name=Module " m "\r\nCol=" (m % 7) "\r\nRow=" m "\r\nP0=64\r\nP1=12\r\nP7=3\r\nIm0=1\r\nIh0=64\r\nIc0=0\r\n"
        }
        text = head body "\r\n[Notes]\r\nGenerated for measuring.\r\n"
        for (i = 0; i < n; i++) {
            file = sprintf("%s/patch%05d.pch", dir, i)
            printf "%s", text > file
            close(file)
        }
    }'
}

# Runs COMMAND... with its output thrown away; prints "WALL CPU" in seconds
# (CPU: user and system time together, steadier on a busy machine).
timed() {
    local TIMEFORMAT='%3R %3U %3S'
    local times
    times=$( { time "$@" > /dev/null; } 2>&1 )
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<< "$times"
}

# An awk function for the summaries: the median of values[1..n] (sorts them).
# One round slowed by something else on the machine moves the median least.
median_awk='
    function median(values, n,    i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && values[j - 1] > values[j]; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }'

#   generate_archive N DIR
#
# Writes N patches of 1.5 to 7 KB (about 3 KB on the whole, as real archives
# hold) into DIR, 500 to a folder (DIR/folder000/patch00000.pch ...), as an
# archive collected over years looks: three in four in the dump form of 3.0,
# the others old 2.00 patches that need converting; each with a name, notes
# and labels of its own words, modules of a few types with parameter values of
# their own, and cables; every twentieth patch sounds as the one before it (a
# copy saved under another name, with other notes).
generate_archive() {
    local n=$1 dir=$2
    mkdir -p "$dir"
    awk -v n="$n" -v dir="$dir" 'BEGIN {
        split("Keyboard:1 OscA:7 OscB:8 OscC:9 LFOA:24 LFOB:25 FilterC:50 FilterE:51 ADSR-Env:20 Mixer3:19 Mixer8:40 Amplifier:81 Overdrive:62 StereoChorus:94 Delay:78 Noise:31 2Output:4 Vocoder:108 NoteSeqA:15 ClkGen:68", pool, " ")
        types = length(pool)
        split("warm bass lead pad bell string brass organ drone sweep pluck glass metal choir wind noise sync acid soft dark bright slow fast deep", words, " ")
        nwords = length(words)
        folder = ""
        for (i = 0; i < n; i++) {
            if (i % 500 == 0) {
                folder = sprintf("%s/folder%03d", dir, i / 500)
                system("mkdir -p \"" folder "\"")
            }
            sound = (i % 20 == 19) ? i - 1 : i
            name = words[1 + i % nwords] " " words[1 + int(i / nwords) % nwords] " " i
            notes = "A " words[1 + (i * 7) % nwords] " patch for " words[1 + (i * 3) % nwords] " playing, number " i
            file = sprintf("%s/patch%05d.pch", folder, i)
            if (i % 4 == 0)
                printf "%s", old_patch(sound, name, notes) > file
            else
                printf "%s", dump_patch(sound, name, notes) > file
            close(file)
        }
    }
    function module_count(s) { return 14 + s % 43 }
    # A patch uses 3 to 8 of the types, as real patches use a few kinds of module.
    function kind_of(s, m) { return pool[1 + (s * 7 + (m % (3 + s % 6)) * 11) % types] }
    function type_of(s, m) { split(kind_of(s, m), t, ":"); return t[2] }
    function label_of(s, m) { split(kind_of(s, m), t, ":"); return t[1] " " m }
    # Three values of the first module spell the number of the sound: no two alike.
    function parameter(s, m, p) { if (m == 1 && p < 3) return int(s / (128 ^ p)) % 128; return (s * 13 + m * 31 + p * 17) % 128 }
    function parameter_count(m) { return 2 + m % 7 }
    function dump_patch(s, name, notes,    text, m, p, count) {
        count = module_count(s)
        text = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n0 127 0 127 2 0 0 " (1 + s % 8) " 4000 2 1 0 1 1 1 1 1 1 1 1 1 1 1 \r\n[/Header]\r\n"
        text = text "[ModuleDump]\r\n1 \r\n"
        for (m = 1; m <= count; m++)
            text = text m " " type_of(s, m) " " (m % 6) " " (3 * int(m / 6)) " \r\n"
        text = text "[/ModuleDump]\r\n[ModuleDump]\r\n0 \r\n[/ModuleDump]\r\n[CurrentNoteDump]\r\n64 0 0 64 0 0 \r\n[/CurrentNoteDump]\r\n"
        text = text "[CableDump]\r\n1 \r\n"
        for (m = 2; m <= count; m++)
            text = text (m % 4) " " m " 0 0 " (m - 1) " 0 1 \r\n"
        text = text "[/CableDump]\r\n[CableDump]\r\n0 \r\n[/CableDump]\r\n[ParameterDump]\r\n1 \r\n"
        for (m = 1; m <= count; m++) {
            text = text m " " type_of(s, m) " " parameter_count(m)
            for (p = 0; p < parameter_count(m); p++)
                text = text " " parameter(s, m, p)
            text = text " \r\n"
        }
        text = text "[/ParameterDump]\r\n[ParameterDump]\r\n0 \r\n[/ParameterDump]\r\n[NameDump]\r\n1 \r\n"
        for (m = 1; m <= count; m++)
            text = text m " " label_of(s, m) "\r\n"
        return text "[/NameDump]\r\n[NameDump]\r\n0 \r\n[/NameDump]\r\n[Notes]\r\n" name "\r\n" notes "\r\n[/Notes]\r\n"
    }
    function old_patch(s, name, notes,    text, m, p, count) {
        count = module_count(s)
        text = "[Header]\r\nInfo=Clavia Nord Modular patch file\r\nVersion=Nord Modular patch 2.00\r\nName=" name "\r\nVoices=" (1 + s % 8) "\r\n\r\n[Voices]\r\n0=4210752\r\n"
        for (m = 1; m <= count; m++) {
            text = text "\r\n[Module " m "]\r\nType=" type_of(s, m) "\r\nName=" label_of(s, m) "\r\nCol=" (m % 6) "\r\nRow=" int(m / 6) "\r\n"
            for (p = 0; p < parameter_count(m); p++)
                text = text "P" p "=" parameter(s, m, p) "\r\n"
            if (m > 1)
                text = text "Im0=" (m - 1) "\r\nIh0=64\r\nIc0=" (m % 4) "\r\n"
        }
        return text "\r\n[Notes]\r\nCount=1\r\nL0=" notes "\r\n"
    }'
}

# Another program writing to the same disk, as a backup or a download would:
#   start_disk_writer DIR    dd writes 200 MB into DIR with conv=fsync, again and again
#   stop_disk_writer
# DIR must be on the file system measured (the benchmark's work folder is).
disk_writer=
disk_writer_file=
start_disk_writer() {
    disk_writer_file=$1/kestrum-dd
    ( while :; do
          dd if=/dev/zero of="$disk_writer_file" bs=1M count=200 conv=fsync status=none || break
      done ) &
    disk_writer=$!
}
stop_disk_writer() {
    [[ -n $disk_writer ]] || return 0
    local writers
    writers=$(pgrep -P "$disk_writer" || true)
    kill "$disk_writer" $writers 2> /dev/null || true
    wait "$disk_writer" 2> /dev/null || true
    rm -f "$disk_writer_file"
    disk_writer=
}

# What the file system of DIR is, and whether one sync there covers a group of
# files (a journal that orders all metadata: ext3/ext4 with one, XFS, tmpfs):
# where it does not, Kestrum syncs every file of a group.
describe_file_system() {
    local dir=$1 type device options=
    type=$(stat -f -c %T "$dir")
    case $type in
        ext2/ext3)
            device=$(basename "$(readlink -f "/sys/dev/block/$(mountpoint -d "$(stat -c %m "$dir")")")")
            if grep -q '^data=' "/proc/fs/ext4/$device/options" 2> /dev/null; then
                options="ext4 with a journal: one sync covers a group"
            else
                options="ext4 without a journal: every file is synced"
            fi ;;
        xfs|tmpfs|ramfs) options="$type: one sync covers a group" ;;
        *) options="$type: every file is synced" ;;
    esac
    echo "$options"
}

# The set-up the conversion benchmarks share (core/batch.sh, core/journal.sh):
#
#   parse_bench_arguments "$@"    [--with-writer] [BUILD_DIR] [PATCH_COUNT] [ROUNDS]:
#                                 sets writer (true/false), build (default build/
#                                 of this checkout), count (10000) and rounds (5)
#   require_programs PROGRAM...   exits with 2 unless each is built
#   make_work_folder NAME         sets work to a new folder under $TMPDIR (or
#                                 /tmp), removed on exit with the disk writer stopped
#   prepare_template [SIZE]       generates $count patches in $work/template,
#                                 tells their size and the file system, and
#                                 starts the disk writer when --with-writer was given
#   fresh_copy                    a fresh copy of the template in $work/run, synced
parse_bench_arguments() {
    writer=false
    if [[ ${1:-} == --with-writer ]]; then
        writer=true
        shift
    fi
    build=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../../build}" && pwd)
    count=${2:-10000}
    rounds=${3:-5}
}
require_programs() {
    local program
    for program in "$@"; do
        [[ -x $program ]] || { echo "missing $program (build it first)" >&2; exit 2; }
    done
}
make_work_folder() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'stop_disk_writer; rm -rf "$work"' EXIT
}
prepare_template() {
    echo "Generating $count patches ..."
    generate_patches "$count" "$work/template" "${1:-8000}"
    echo "patch size: $(stat -c %s "$work/template/patch00000.pch") bytes; $(describe_file_system "$work")"
    if $writer; then
        start_disk_writer "$work"
        echo "another process writes to the same disk meanwhile (dd ... conv=fsync in a loop)"
    fi
}
fresh_copy() {
    rm -rf "$work/run"
    cp -r "$work/template" "$work/run"
    sync
}
