# shellcheck shell=bash
# Sourced by the scripts that start an sshd or a Slurm cluster of their own.
# COLONY_DAEMONS, when set, is a folder of the daemons' packages unpacked (not
# installed: see setup-daemons in the Makefile): its programs come first on
# PATH, Slurm's library and plugins are found there, and slurm_plugins names
# the plugins' folder (for a slurm.conf: slurm_shared_conf below). Unset, the
# installed programs are used.
slurm_plugins=
if [[ -n ${COLONY_DAEMONS:-} ]]; then
  if [[ ! -f $COLONY_DAEMONS/unpacked ]]; then
    echo "no daemons unpacked in $COLONY_DAEMONS: make setup-daemons unpacks them" >&2
    exit 1
  fi
  PATH=$COLONY_DAEMONS/usr/sbin:$COLONY_DAEMONS/usr/bin:$PATH
  plugins=("$COLONY_DAEMONS"/usr/lib/*/slurm-wlm)
  [[ ! -d ${plugins[0]} ]] || slurm_plugins=${plugins[0]}
  # Slurm's programs look for their library where an installed one would be.
  [[ -z $slurm_plugins ]] || export LD_LIBRARY_PATH=$slurm_plugins${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
fi

# slurm_shared_conf DIR: the slurm.conf lines every Slurm cluster of the tests
# has, its files in DIR: munge's socket in DIR/munge, the controller's state,
# pid and log; no accounting, no cgroups; batch jobs started at once.
slurm_shared_conf() {
  cat <<CONF
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$1/munge/socket
StateSaveLocation=$1/state
SlurmctldPidFile=$1/run/slurmctld.pid
SlurmctldLogFile=$1/log/slurmctld.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=batch_sched_delay=0
MpiDefault=none
ReturnToService=2
CONF
  [[ -z $slurm_plugins ]] || echo "PluginDir=$slurm_plugins"
}
