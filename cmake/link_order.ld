/* The start-up and finish code and the calls into other libraries go before
   the rest of the code, beside the functions cmake/link_order.txt puts first
   (cmake/LinkOrder.cmake): at the end, the few calls a start-up makes through
   them kept another 64 KiB of code resident in each library. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) *(.iplt) }
} INSERT BEFORE .text;
