# shellcheck shell=bash
# Sourced by the scripts that start an sshd or a Slurm cluster of their own.
# COLONY_DAEMONS, when set, is a folder of the daemons' packages unpacked (not
# installed: see setup-daemons in the Makefile): its programs come first on
# PATH, Slurm's library and plugins are found there, and slurm_plugins names
# the plugins' folder for a slurm.conf. Unset, the installed programs are used.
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
