/* Added to the linker's default script (INSERT): the C runtime's start-up objects bring DWARF unwind
   tables (.eh_frame) that nothing in a program without exceptions reads. Taken here, before the
   default script's rule that keeps them, they are dropped. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .text;
