#!/bin/sh
# libtelvf10 leaves the eight host functions to its host: it calls them and
# defines none of them.
lib="$1"
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' |
  grep -Ex 'PRINTB|MORE|READCL|TEXTOUTF|GETRSPC|EVENTLOOP|WARN|FGETFILENAME2')
[ -z "$defined" ] || { echo "defined by the engine: $defined"; exit 1; }
called=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' |
  grep -Ex 'PRINTB|MORE|READCL|TEXTOUTF|GETRSPC|EVENTLOOP|WARN|FGETFILENAME2' | wc -l)
[ "$called" -eq 8 ] || { echo "the engine calls $called of the eight host functions"; exit 1; }
echo "host functions left to the host"
