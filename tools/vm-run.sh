#!/usr/bin/env bash
# Runs a command as root inside Debian 12's own kernel under QEMU, with this
# machine's root file system shared read-only: a kernel with uinput and
# /dev/input, which this machine's kernel has not.
#
#   tools/vm-run.sh [-v] [--share DIR]... [--timeout SECONDS] [--drm]
#                   [--device QEMU-DEVICE]... CMD [ARG...]
#
# CMD runs in the current directory (the same path in the guest) with udev
# started, tmpfs on /tmp, /run and /dev/shm, and QUILLIMO_* variables passed
# through. Its standard output and error are printed after it ends, and its
# status is vm-run's. The host's / is read-only in the guest: each --share DIR
# is mounted writable at the same path. A boot that fails or does not end
# within the timeout (default 300 s, QUILLIMO_VM_TIMEOUT) ends with a message
# and status 125. -v prints the boot and command times on standard error.
# Each --device adds that QEMU device (-device virtio-gpu-pci, say), and
# --drm loads the kernel's drivers for QEMU's display devices (virtio_gpu,
# bochs): what a compositor on DRM needs. QUILLIMO_VM_MEMORY (MB) and
# QUILLIMO_VM_CPUS size the VM.
#
# The kernel (the package linux-image-amd64 depends on, downloaded and
# unpacked, not installed), its modules and the initramfs are cached in
# ~/.cache/quillimo/vm and made again when missing or when that version
# changes.
set -euo pipefail

guest_stage() {
  # In the guest, as PID 1 after switch_root into the host's root. An exit
  # here would panic the kernel: a step that fails is reported, not fatal.
  set +e
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  mount -t tmpfs -o mode=755 run /run
  mount -t tmpfs -o mode=1777 tmp /tmp
  mkdir -p /dev/shm /dev/pts
  mount -t tmpfs -o mode=1777 shm /dev/shm
  mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
  ln -sf /proc/self/fd /dev/fd 2>/dev/null || true
  mkdir -p /run/vm-out
  mount -t 9p -o trans=virtio,version=9p2000.L out /run/vm-out || echo o >/proc/sysrq-trigger
  local out=/run/vm-out
  local tag path
  while read -r tag path; do
    mkdir -p "$path" 2>/dev/null  # under the guest's own /tmp, say
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 "$tag" "$path" ||
      echo "vm-run: could not mount the share $path" >>"$out/stderr"
  done <"$out/shares"
  cut -d' ' -f1 /proc/uptime >"$out/boot-seconds"
  if [[ -x /lib/systemd/systemd-udevd ]]; then
    /lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
    udevadm trigger --action=add >/dev/null 2>&1
    udevadm settle --timeout=30 >/dev/null 2>&1 || true
  fi
  cut -d' ' -f1 /proc/uptime >"$out/ready-seconds"
  local status=0
  bash "$out/cmd" >"$out/stdout" 2>>"$out/stderr" </dev/null || status=$?
  echo "$status" >"$out/status"
  cut -d' ' -f1 /proc/uptime >"$out/done-seconds"
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}

if [[ "${1:-}" == --guest ]]; then
  guest_stage
  exit 0
fi

verbose=0
drm=0
devices=()
shares=()
timeout_s=${QUILLIMO_VM_TIMEOUT:-300}
while (($#)); do
  case "$1" in
    -v) verbose=1; shift ;;
    --share) shares+=("$(cd "$2" && pwd)"); shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --drm) drm=1; shift ;;
    --device) devices+=(-device "$2"); shift 2 ;;
    --) shift; break ;;
    -*) echo "vm-run: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: tools/vm-run.sh [-v] [--share DIR]... [--timeout SECONDS] [--drm] [--device QEMU-DEVICE]... CMD [ARG...]" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
case "$src" in
  # The guest mounts tmpfs on /tmp and /run: a checkout there (a CI clone)
  # is shared again at its place.
  /tmp/* | /run/*) shares+=("$src") ;;
  /dev/*) echo "vm-run: the checkout must lie outside /dev" >&2; exit 2 ;;
esac
for tool in qemu-system-x86_64 busybox /lib/systemd/systemd-udevd; do
  command -v "$tool" >/dev/null || { "$src/tools/deps.sh" --vm >&2; break; }
done

if [[ -z "${QUILLIMO_CACHE:-}" ]]; then
  if [[ -n "${HOME:-}" ]]; then QUILLIMO_CACHE=$HOME/.cache/quillimo; else QUILLIMO_CACHE=/var/cache/quillimo; fi
fi
cache=$QUILLIMO_CACHE/vm
mkdir -p "$cache"

# The modules the guest needs (the rest follow from modules.dep), and the
# first stage of its start, which names the cache entry: a change to either
# makes a new initramfs.
wanted_modules="virtio_pci 9pnet_virtio 9p evdev uinput"
# Loaded only with --drm (a boot without a display device has no use for
# them), after the ones above.
drm_modules="virtio_gpu bochs"
read -r -d '' init_text <<'EOF' || true
#!/bin/busybox sh
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev /mnt
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules.order); do
  insmod "/modules/$m.ko" || echo "vm-init: insmod $m failed"
done
case " $(cat /proc/cmdline) " in
  *" quillimo.drm=1 "*)
    for m in $(cat /modules.drm); do
      insmod "/modules/$m.ko" || echo "vm-init: insmod $m failed"
    done ;;
esac
if ! mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 host /mnt; then
  echo "vm-init: could not mount the host's root over 9p"
  echo o > /proc/sysrq-trigger
fi
stage=
for word in $(cat /proc/cmdline); do
  case "$word" in quillimo.stage2=*) stage=${word#quillimo.stage2=} ;; esac
done
mount --move /dev /mnt/dev
mount --move /proc /mnt/proc
mount --move /sys /mnt/sys
exec switch_root /mnt /bin/bash "$stage" --guest
EOF
recipe=$(printf '%s\n%s\n%s\n' "$init_text" "$wanted_modules" "$drm_modules" | md5sum | cut -c1-12)

# The kernel package that linux-image-amd64 depends on.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}
package=$(kernel_package)
if [[ -z "$package" ]]; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get -o DPkg::Lock::Timeout=600 update >&2
  package=$(kernel_package)
fi
[[ -n "$package" ]] || { echo "vm-run: apt knows no linux-image-amd64 (is a Debian mirror configured?)" >&2; exit 125; }
kernel_version=${package#linux-image-}
entry=$cache/$kernel_version-$recipe

exec 9>"$cache/lock"
flock 9
if [[ ! -f "$entry/initrd.img" || ! -f "$entry/vmlinuz" ]]; then
  echo "vm-run: preparing $package (once, into $entry)" >&2
  build=$(mktemp -d "$cache/build.XXXXXX")
  trap 'rm -rf "$build"' EXIT
  deb=$(ls "$cache/$package"_*.deb 2>/dev/null | head -1) || true
  if [[ -z "$deb" ]]; then
    (cd "$build" && apt-get download "$package" >/dev/null 2>"$build/apt.log") ||
      { cat "$build/apt.log" >&2; echo "vm-run: could not download $package" >&2; exit 125; }
    rm -f "$cache"/linux-image-*.deb
    mv "$build"/linux-image-*.deb "$cache/"
    deb=$(ls "$cache/$package"_*.deb)
  fi
  dpkg -x "$deb" "$build/pkg"
  moddir=$build/pkg/lib/modules/$kernel_version
  root=$build/initrd
  mkdir -p "$root/bin" "$root/modules"
  # Each wanted module after the modules it needs (the package has no
  # modules.dep: depmod makes it on installing; each module names its own).
  declare -A seen=()
  order=()
  add_module() {
    local name=$1 file dep
    [[ -n "${seen[$name]:-}" ]] && return
    seen[$name]=1
    file=$(find "$moddir" \( -name "$name.ko*" -o -name "${name//_/-}.ko*" \) | head -1)
    if [[ -z "$file" ]]; then
      grep -qE "/${name//_/[_-]}\.ko" "$moddir/modules.builtin" 2>/dev/null && return
      echo "vm-run: $kernel_version has no module $name" >&2
      exit 125
    fi
    case "$file" in
      *.ko) cp "$file" "$build/$name.ko" ;;
      *.ko.xz) xz -dc "$file" >"$build/$name.ko" ;;
      *.ko.zst) zstd -dqc "$file" >"$build/$name.ko" ;;
      *) echo "vm-run: cannot unpack $file" >&2; exit 125 ;;
    esac
    for dep in $(tr '\0' '\n' <"$build/$name.ko" | sed -n 's/^depends=//p' | head -1 | tr ',' ' '); do
      add_module "${dep//-/_}"
    done
    order+=("$name")
  }
  for m in $wanted_modules; do add_module "$m"; done
  base_count=${#order[@]}
  for m in $drm_modules; do add_module "$m"; done
  cp /bin/busybox "$root/bin/busybox"
  : >"$root/modules.order"
  : >"$root/modules.drm"
  for i in "${!order[@]}"; do
    name=${order[$i]}
    mv "$build/$name.ko" "$root/modules/"
    if ((i < base_count)); then echo "$name" >>"$root/modules.order"; else echo "$name" >>"$root/modules.drm"; fi
  done
  printf '%s\n' "$init_text" >"$root/init"
  chmod +x "$root/init"
  mkdir -p "$build/entry"
  (cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$build/entry/initrd.img"
  cp "$build/pkg/boot/vmlinuz-$kernel_version" "$build/entry/vmlinuz"
  # Other versions and recipes are of no more use.
  for old in "$cache"/*/; do [[ -d "$old" && "$old" != "$build/" ]] && rm -rf "$old"; done
  mv "$build/entry" "$entry"
  rm -rf "$build"
  trap - EXIT
fi
exec 9>&-

out=$(mktemp -d "${TMPDIR:-/tmp}/vm-run.XXXXXX")
log=$out/console.log
cleanup() {
  [[ -n "${QUILLIMO_VM_KEEP:-}" ]] && { echo "vm-run: kept $out" >&2; return; }
  rm -rf "$out"
}
trap cleanup EXIT
mkdir "$out/share"
{
  printf 'cd %q 2>/dev/null || cd /\n' "$PWD"
  echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root'
  echo 'export XDG_RUNTIME_DIR=/run/user/0 TMPDIR=/tmp LANG=C.UTF-8'
  echo 'mkdir -p -m 700 /run/user/0'
  while IFS='=' read -r name _; do
    [[ "$name" == QUILLIMO_* ]] && printf 'export %s=%q\n' "$name" "${!name}"
  done < <(env)
  printf 'exec'
  printf ' %q' "$@"
  printf '\n'
} >"$out/share/cmd"
: >"$out/share/shares"
virtfs=(-virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap"
        -virtfs "local,path=$out/share,mount_tag=out,security_model=none")
for i in "${!shares[@]}"; do
  echo "share$i ${shares[$i]}" >>"$out/share/shares"
  virtfs+=(-virtfs "local,path=${shares[$i]},mount_tag=share$i,security_model=none,multidevs=remap")
done

started=$(date +%s.%N)
qemu_status=0
timeout -k 5 "$timeout_s" qemu-system-x86_64 -m "${QUILLIMO_VM_MEMORY:-1536}" \
  -smp "${QUILLIMO_VM_CPUS:-1}" -nodefaults -display none -vga none -no-reboot \
  -serial "file:$log" -kernel "$entry/vmlinuz" -initrd "$entry/initrd.img" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 quillimo.drm=$drm quillimo.stage2=$src/tools/vm-run.sh" \
  "${virtfs[@]}" "${devices[@]}" </dev/null >"$out/qemu.log" 2>&1 ||
  qemu_status=$?
ended=$(date +%s.%N)

if [[ ! -f "$out/share/status" ]]; then
  if ((qemu_status == 124 || qemu_status == 137)); then
    echo "vm-run: the VM did not finish within ${timeout_s} s (boot hung or CMD ran on); stopped it" >&2
  else
    echo "vm-run: the VM ended before CMD did (qemu status $qemu_status)" >&2
  fi
  cat "$out/share/stdout" 2>/dev/null || true
  cat "$out/share/stderr" >&2 2>/dev/null || true
  echo "vm-run: last lines of qemu and the guest console:" >&2
  tail -5 "$out/qemu.log" >&2 || true
  tail -25 "$log" >&2 || true
  exit 125
fi
cat "$out/share/stdout"
cat "$out/share/stderr" >&2
if ((verbose)); then
  awk -v boot="$(cat "$out/share/boot-seconds")" -v ready="$(cat "$out/share/ready-seconds")" \
      -v done="$(cat "$out/share/done-seconds")" -v start="$started" -v end="$ended" 'BEGIN {
    printf "vm-run: guest up %.1f s, udev ready %.1f s, CMD %.1f s; %.1f s in all\n",
           boot, ready, done - ready, end - start }' >&2
fi
exit "$(cat "$out/share/status")"
