# shellcheck shell=bash
# An sshd of a test's own, its keys and configuration in a folder of the
# test's. Sourced (it sources daemons.sh and wait_until.sh):
#   sshd_setup DIR <LOGIN   finds sshd (or exits), makes the host key
#                           DIR/host_key, the user key DIR/user_key and
#                           DIR/authorized that lets it in, and DIR/login,
#                           which runs a login's command in its HOME after
#                           the lines of sh LOGIN (that set HOME and TMPDIR)
#   sshd_shared_config      the sshd_config lines every such sshd has: those
#                           keys only, and each login through DIR/login
#   ssh_shared_config       the lines of a client's Host * that log in with
#                           DIR/user_key to hosts known in DIR/known_hosts,
#                           asking nothing
#   sshd_start CONFIG LOG [PREFIX...]
#                           runs sshd on CONFIG (after PREFIX, say an
#                           ip netns exec NS), its log in LOG, and waits until
#                           it listens: then sshd_pid is its pid; when it
#                           ends or does not listen within a minute, fails
#                           with nothing left running
# shellcheck source=SCRIPTDIR/daemons.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/daemons.sh"
# shellcheck source=SCRIPTDIR/wait_until.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/wait_until.sh"
sshd_dir=
sshd=
sshd_pid=

sshd_setup() {
  local login
  login=$(cat)
  sshd_dir=$1
  sshd=$(PATH=/usr/sbin:/sbin:$PATH command -v sshd) || {
    echo "FAIL: no sshd: the Debian package 'openssh-server' is needed" >&2
    exit 1
  }
  ssh-keygen -q -t ed25519 -N '' -C host -f "$sshd_dir/host_key" || exit 1
  ssh-keygen -q -t ed25519 -N '' -C user -f "$sshd_dir/user_key" || exit 1
  install -m 644 "$sshd_dir/user_key.pub" "$sshd_dir/authorized"
  cat >"$sshd_dir/login" <<LOGIN
#!/bin/sh
$login
cd "\$HOME" || exit 1
export HOME TMPDIR
exec "\${SHELL:-/bin/sh}" -c "\$SSH_ORIGINAL_COMMAND"
LOGIN
  chmod 755 "$sshd_dir/login"
}

sshd_shared_config() {
  cat <<SSHD
HostKey $sshd_dir/host_key
AuthorizedKeysFile $sshd_dir/authorized
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PrintMotd no
PrintLastLog no
ForceCommand $sshd_dir/login
SSHD
}

ssh_shared_config() {
  cat <<SSH
  IdentityFile $sshd_dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $sshd_dir/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
SSH
}

sshd_listening_or_gone() {
  grep -q "Server listening" "$1" || gone "$sshd_pid"
}

sshd_start() {
  local config=$1 log=$2 passwd=
  shift 2
  : >"$log"
  if (($(id -u) == 0)); then
    # sshd as root needs its privilege separation folder and user, which its
    # package makes when installed (unpacked, it made neither): it gets them
    # in a mount namespace of its own. The users are those of now, so that
    # sshd knows a user the test made before.
    if ! getent passwd sshd >/dev/null; then
      passwd=$config.passwd
      local uid=60000
      while getent passwd "$uid" >/dev/null; do uid=$((uid + 1)); done
      { cat /etc/passwd; echo "sshd:x:$uid:65534::/run/sshd:/usr/sbin/nologin"; } >"$passwd"
    fi
    # The sshd user goes into an overlay of /etc, not a file bound over
    # /etc/passwd: a useradd elsewhere renames a new passwd over the old, and
    # that takes such a bind away.
    # shellcheck disable=SC2016 # the namespace's shell expands them
    "$@" unshare --mount --propagation private sh -c '
      mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd /run/etc /run/etc.work || exit 1
      if [ -n "$1" ]; then
        mount -t overlay overlay -o lowerdir=/etc,upperdir=/run/etc,workdir=/run/etc.work /etc &&
          cat "$1" >/etc/passwd || exit 1
      fi
      shift
      exec "$@"' sh "$passwd" "$sshd" -D -e -f "$config" 2>"$log" &
  else
    "$@" "$sshd" -D -e -f "$config" 2>"$log" &
  fi
  sshd_pid=$!
  wait_until 60 sshd_listening_or_gone "$log" && ! gone "$sshd_pid" && return 0
  kill "$sshd_pid" 2>/dev/null
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=
  return 1
}
