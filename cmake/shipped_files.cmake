# SPDX-License-Identifier: BSD-2-Clause
# The shipped files that name the tool or a place vmgauge installs to
# are made from templates (*.in) for the prefix they are installed
# under: at configure time into the build tree (for the tests), and
# again at install time, so that `cmake --install --prefix DIR` installs
# files that name DIR.
#
# vmgauge_make_shipped(SOURCE_DIR PREFIX DIRS OUT_DIR CONSUMER_FILES) writes
# each template, named by its place under the prefix, below OUT_DIR, and
# sets VMGAUGE_SHIPPED_MADE to "FILE|DESTINATION|MODE" for each, with
# DESTINATION the full directory it installs into and MODE 644 or 755.
# vmgauge_install_shipped(MADE) installs them, from an install script.
# DIRS holds GNUInstallDirs' BINDIR, LIBEXECDIR, DATADIR, MANDIR and
# SYSCONFDIR, in that order, each relative to PREFIX or absolute.  The
# templates see:
#
#   @VMGAUGE_BIN@          the tool, PREFIX/bin/vmgauge
#   @VMGAUGE_PLUGIN@       the Nagios plugin, PREFIX/libexec/nagios/check_vmgauge
#   @VMGAUGE_TEXTFILE@     the textfile collector's writer, PREFIX/libexec/vmgauge/textfile
#   @VMGAUGE_COLLECTD@     collectd's exec script, PREFIX/libexec/vmgauge/collectd
#   @VMGAUGE_MUNIN@        the Munin plugin, PREFIX/libexec/vmgauge/munin
#   @VMGAUGE_NETDATA@      the Netdata plugin, PREFIX/libexec/vmgauge/vmgauge.plugin
#   @VMGAUGE_DATADIR@      the consumers' files, PREFIX/share/vmgauge
#   @VMGAUGE_PERIODIC@     the daily periodic(8) directory, PREFIX/etc/periodic/daily
#   @PROJECT_VERSION@      the version
#
# Other programs' own directories (cron's, the Zabbix agent's, ...) are
# theirs, not vmgauge's, and are written out in the templates.

# The templates: SOURCE|DIRECTORY|NAME|MODE, DIRECTORY with {LIBEXECDIR},
# {DATADIR}, {MANDIR} or {PERIODIC} for the directory it goes in.
set(VMGAUGE_SHIPPED_TOOL
  "man/vmgauge.1.in|{MANDIR}/man1|vmgauge.1|644"
  "contrib/nagios/check_vmgauge.in|{LIBEXECDIR}/nagios|check_vmgauge|755"
  "contrib/cron/textfile.in|{LIBEXECDIR}/vmgauge|textfile|755"
  "contrib/collectd/collectd.in|{LIBEXECDIR}/vmgauge|collectd|755"
  "contrib/munin/vmgauge.in|{LIBEXECDIR}/vmgauge|munin|755"
  "contrib/netdata/vmgauge.plugin.in|{LIBEXECDIR}/vmgauge|vmgauge.plugin|755"
  "contrib/periodic/status-vmgauge.in|{PERIODIC}|435.status-vmgauge|755")
set(VMGAUGE_SHIPPED_DATA
  "contrib/cron/vmgauge.in|{DATADIR}/cron.d|vmgauge|644"
  "contrib/zabbix/vmgauge.conf.in|{DATADIR}/zabbix_agentd.conf.d|vmgauge.conf|644"
  "contrib/snmp/vmgauge.conf.in|{DATADIR}/snmpd.conf.d|vmgauge.conf|644"
  "contrib/nrpe/vmgauge.cfg.in|{DATADIR}/nrpe.d|vmgauge.cfg|644"
  "contrib/nagios/vmgauge.cfg.in|{DATADIR}/nagios|vmgauge.cfg|644"
  "contrib/collectd/vmgauge.conf.in|{DATADIR}/collectd.d|vmgauge.conf|644"
  "contrib/nagios/vmgauge.icinga2.conf.in|{DATADIR}/icinga2|vmgauge.conf|644"
  "contrib/monit/vmgauge.in|{DATADIR}/monit.d|vmgauge|644")

function(vmgauge_full_dir var dir prefix)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

function(vmgauge_make_shipped source_dir prefix dirs out_dir consumer_files)
  list(GET dirs 0 bindir)
  list(GET dirs 1 libexecdir)
  list(GET dirs 2 datadir)
  list(GET dirs 3 mandir)
  list(GET dirs 4 sysconfdir)
  vmgauge_full_dir(full_bindir "${bindir}" "${prefix}")
  vmgauge_full_dir(full_libexecdir "${libexecdir}" "${prefix}")
  vmgauge_full_dir(VMGAUGE_DATADIR "${datadir}/vmgauge" "${prefix}")
  vmgauge_full_dir(full_sysconfdir "${sysconfdir}" "${prefix}")
  set(VMGAUGE_PERIODIC "${full_sysconfdir}/periodic/daily")
  set(VMGAUGE_BIN "${full_bindir}/vmgauge")
  set(VMGAUGE_PLUGIN "${full_libexecdir}/nagios/check_vmgauge")
  set(VMGAUGE_TEXTFILE "${full_libexecdir}/vmgauge/textfile")
  set(VMGAUGE_COLLECTD "${full_libexecdir}/vmgauge/collectd")
  set(VMGAUGE_MUNIN "${full_libexecdir}/vmgauge/munin")
  set(VMGAUGE_NETDATA "${full_libexecdir}/vmgauge/vmgauge.plugin")
  set(templates ${VMGAUGE_SHIPPED_TOOL})
  if(consumer_files)
    list(APPEND templates ${VMGAUGE_SHIPPED_DATA})
  endif()
  set(made)
  foreach(entry IN LISTS templates)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 dir)
    list(GET entry 2 name)
    list(GET entry 3 mode)
    string(REPLACE "{LIBEXECDIR}" "${full_libexecdir}" dir "${dir}")
    string(REPLACE "{DATADIR}" "${VMGAUGE_DATADIR}" dir "${dir}")
    vmgauge_full_dir(full_mandir "${mandir}" "${prefix}")
    string(REPLACE "{MANDIR}" "${full_mandir}" dir "${dir}")
    string(REPLACE "{PERIODIC}" "${VMGAUGE_PERIODIC}" dir "${dir}")
    # Laid out below OUT_DIR as under the root.
    set(file "${out_dir}/${dir}/${name}")
    string(REGEX REPLACE "//+" "/" file "${file}")
    configure_file("${source_dir}/${source}" "${file}" @ONLY)
    list(APPEND made "${file}|${dir}|${mode}")
  endforeach()
  set(VMGAUGE_SHIPPED_MADE "${made}" PARENT_SCOPE)
endfunction()

function(vmgauge_install_shipped made)
  foreach(entry IN LISTS made)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 file)
    list(GET entry 1 dir)
    list(GET entry 2 mode)
    set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(mode STREQUAL "755")
      list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    file(INSTALL "${file}" DESTINATION "${dir}" FILE_PERMISSIONS ${permissions})
  endforeach()
endfunction()
