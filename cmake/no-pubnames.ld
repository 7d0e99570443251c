/* Added to the default linker script: GCC writes a name index into every object when debug info
   is split out, and the programs would carry it (tens of MB each) for no tool we use. */
SECTIONS
{
  /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
}
INSERT AFTER .bss;
