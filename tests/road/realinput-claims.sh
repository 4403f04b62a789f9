#!/usr/bin/env bash
# Claims that always end and print files that are only ever the one meant, in the real program:
#
#   realinput-claims.sh <korvan program> [folder for pictures and logs]
#
# A project is made (import, New, configure, split, train, finish). A second copy opening it by a hard link,
# beside it or in another folder, is refused with one box saying another copy holds the same file. In a shared folder (mode 1777) a claim that a
# killed copy of another user left, which this user may not remove, keeps nobody out: a second
# user (made for the road and removed after it) opens the project. A claim written on another
# machine is refused with a box that says since when it is held and which lock file to delete.
# Before those, Print to a PDF file over a named pipe and a link to /dev/full is refused in one box,
# and the program goes on; on a full disk the print gives one box and the old file stays.
. "$(dirname "$0")/roadlib.sh" "$@"

[ "$(id -u)" = 0 ] || { echo "the road needs the superuser: a second user and a small disk of its own"; exit 0; }

awk 'BEGIN {print "x1,x2,y"; for (i = 1; i <= 120; i++) {a = (i * 37) % 100 / 10; b = (i * 53) % 100 / 10;
     printf "%.1f,%.1f,%.3f\n", a, b, 0.3 * a + 0.5 * b}}' >"$W/sales.csv"
P=$W/Claims.kvp
# Whether the main window shows the project named $1 (in whatever view it resumed).
shows_project() { case "$(main_title)" in "Korvan Pro - $1"*) true ;; *) false ;; esac; }

start_program
FIRST=$KPID

step "a project: import, New, configure, split"
menu f mnuImport
choose_file "Import" "$W/sales.csv"
waitfor "the imported database" sql_is "$W/sales.mdb" "SELECT COUNT(*) FROM sales" 120
menu f mnuNewBP
choose_file "Create New BackProp Project" "$P"
waitfor "the configuration window" child_active frmConfPrj
configure_project End "$W/sales.mdb"
waitfor "split dialog" window_active "Split The Data"
split_rows
train_stop_finish "$P"
[ -e "$W/.Claims.kvp.lock" ] || fail "the open project has no lock file"
# The program's own lock file: its lines are the form every hand-made one below takes.
FORM=$(cat "$W/.Claims.kvp.lock")
[ "$(head -1 <<<"$FORM")" = "$FIRST" ] || fail "the lock file does not name the program's process"

# Another copy of the program (another session or user): settings, runtime folder and widget
# map of its own, on the project given. `as` runs it as another user.
copy_of() {
  local dir=$1 project=$2; shift 2
  rm -f "$dir/map.txt"
  (cd "$dir" && "$@" env HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" \
     XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" TMPDIR="$dir" \
     KORVAN_WIDGET_MAP="$dir/map.txt" "$KORVAN" "$project") >"$dir/korvan.log" 2>&1 &
  KPID=$!
  PIDS+=($KPID)
  MAP=$dir/map.txt
}
copy_home() { mkdir -p "$1/config" "$1/runtime" "$1/cache" "$1/data" "$1/state"; chmod 700 "$1/runtime"; }
# Ends the copy whose map is $MAP by its window's close box, as a person does.
close_copy() {
  splash_gone
  local cx cy
  read -r cx cy <<<"$(close_box_of "$(main_title)")"
  pointer_to "$cx" "$cy"
  xdotool click 1
  waitfor "the copy's end" program_ended
  wait "$KPID" || fail "the copy ended with status $?"
}
# The box titled "Open Project" with text matching $1 in the copy's map.
open_box_says() { awk -F'\t' -v p="$1" '$1=="window" && $10=="Open Project" {f=1} $0 ~ p {g=1} END {exit !(f && g)}' "$MAP"; }
no_open_box() { ! awk -F'\t' '$1=="window" && $10=="Open Project" {f=1} END {exit !f}' "$MAP"; }
refused_with() {
  waitfor "the box of the held project" window_active "Open Project"
  waitfor "the box saying: $1" open_box_says "$1"
  picture "$2"
  xdotool key Return
  waitfor "no project in the copy" main_title_is "Korvan Pro"
  close_copy
}

step "print to a PDF file: a named pipe and a link to /dev/full are refused in one box each"
mkfifo "$W/pipe.pdf"
ln -s /dev/full "$W/full.pdf"
PRINT_BOX=MScreenPrint::PrintPictureToFitPage
print_box_up() { awk -F'\t' -v t="$PRINT_BOX" '$1=="window" && $10==t {f=1} END {exit !f}' "$MAP"; }
print_box_gone() { ! print_box_up; }
print_into() {
  menu f mnuPrint
  choose_file "Print To PDF File" "$1"
}
for name in pipe full; do
  print_into "$W/$name.pdf"
  waitfor "the box about $name.pdf" window_active "$PRINT_BOX"
  picture "print-$name-refused"
  xdotool key Return
  waitfor "the box closed" print_box_gone
done
[ -p "$W/pipe.pdf" ] && [ -L "$W/full.pdf" ] || fail "the print replaced what it refused"

step "print to a PDF file on a full disk: one box, the old file kept"
DISK=$(mktemp -d /tmp/korvan-disk.XXXXXX)
umount_disk() { umount -l "$DISK" 2>/dev/null; rmdir "$DISK"; }
trap 'cleanup; umount_disk' EXIT
mount -t tmpfs -o size=64k tmpfs "$DISK" || fail "no small disk"
echo old >"$DISK/old.pdf"
dd if=/dev/zero of="$DISK/fill" bs=1k count=200 2>/dev/null
print_into "$DISK/old.pdf"
overwrite_asked() { awk -F'\t' '$1=="window" && $3=="QMessageBox" && $10=="Print To PDF File" && $9==1 {f=1} END {exit !f}' "$MAP"; }
waitfor "the overwrite question" overwrite_asked
xdotool key Return   # Yes
waitfor "the box about the full disk" window_active "$PRINT_BOX"
disk_box() { grep -q "Not enough space on disk" "$MAP"; }
waitfor "the box saying the disk is full" disk_box
picture print-full-disk
xdotool key Return
waitfor "the box closed" print_box_gone
[ "$(cat "$DISK/old.pdf")" = old ] || fail "the old file was not kept"

step "a second copy opens the project by a hard link, beside it and in another folder: one box each"
mkdir -p "$W/elsewhere"
ln "$P" "$W/Claims-link.kvp" && ln "$P" "$W/elsewhere/Claims.kvp" || fail "no hard links"
before=$(md5sum <"$P")
SECOND=$WORK/second
copy_home "$SECOND"
for link in "$W/Claims-link.kvp" "$W/elsewhere/Claims.kvp"; do
  copy_of "$SECOND" "$link"
  refused_with "held by another copy of Korvan Pro through another name of the same file" \
    "hard-link-refused-$(basename "$(dirname "$link")")"
done
[ "$(md5sum <"$P")" = "$before" ] || fail "the second copy changed the project"

step "the first copy killed; a shared folder holds a copy of the project and the killed copy's claim"
kill -KILL "$FIRST"
wait "$FIRST" 2>/dev/null
SHARED=$(mktemp -d /tmp/korvan-shared.XXXXXX)
cleanup_shared() { rm -rf "$SHARED"; [ -n "${ROAD_USER:-}" ] && userdel "$ROAD_USER" 2>/dev/null; }
# The road's processes end first: a user is not removed while a process of theirs runs.
trap 'cleanup; umount_disk; cleanup_shared' EXIT
chmod 1777 "$SHARED"
cp "$P" "$W/sales.mdb" "$SHARED/" || fail "no copy in the shared folder"
sqlite3 "$SHARED/Claims.kvp" "UPDATE Config SET sValue = '$SHARED/sales.mdb' WHERE Property = 'DatabaseFileName';
  UPDATE __kdb_links SET Connect = ';DATABASE=$SHARED/sales.mdb'" || fail "the copy was not pointed at its data"
chmod 666 "$SHARED/Claims.kvp" "$SHARED/sales.mdb"
# The lock file a copy of root's left as it was killed, in the program's own form.
DEAD=999999
while kill -0 "$DEAD" 2>/dev/null; do DEAD=$((DEAD - 1)); done
sed "1s/.*/$DEAD/" <<<"$FORM" >"$SHARED/.Claims.kvp.lock"
chmod 644 "$SHARED/.Claims.kvp.lock"

step "another user opens it: the dead claim, which that user may not remove, keeps nobody out"
ROAD_USER=korvanroad$$
useradd --no-create-home --shell /usr/sbin/nologin "$ROAD_USER" || fail "no second user"
OTHER=$SHARED/other-user
copy_home "$OTHER"
chown -R "$ROAD_USER:" "$OTHER"
copy_of "$OTHER" "$SHARED/Claims.kvp" setpriv --reuid="$ROAD_USER" --regid="$ROAD_USER" --init-groups
waitfor "the project in the other user's copy" shows_project Claims
no_open_box || fail "a box titled Open Project"
picture dead-claim-taken
close_copy
[ -e "$SHARED/.Claims.kvp.lock" ] || fail "another user removed root's lock file"
[ "$(sql "$SHARED/Claims.kvp" "PRAGMA integrity_check")" = ok ] || fail "the project is damaged"

step "a claim from another machine: the box says since when and which lock file to delete"
# Its host, and the machine's own number after it, are another's.
sed "1s/.*/4242/; 3s/.*/faraway-host/; 4s/.*/0123456789abcdef0123456789abcdef/" <<<"$FORM" >"$SHARED/.Claims.kvp.lock"
touch -d "2026-03-04 05:06" "$SHARED/.Claims.kvp.lock"
copy_of "$SECOND" "$SHARED/Claims.kvp"
refused_with "on faraway-host, process 4242\\) since 2026-03-04 05:06.*delete the lock file '$SHARED/.Claims.kvp.lock'" other-machine-refused
rm -f "$SHARED/.Claims.kvp.lock"

echo "road walked to its end"
