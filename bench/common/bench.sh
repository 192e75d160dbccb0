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

# An awk function for the summaries: the median of values[1..n] (sorts them).
# One round slowed by something else on the machine moves the median least.
median_awk='
    function median(values, n,    i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && values[j - 1] > values[j]; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }'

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
