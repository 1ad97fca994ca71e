-- Loads the load file LOAD_FILE into a memory of DEPTH words of WIDTH bits,
-- writes the words it loaded back into DUMP_FILE (unless it is empty), and
-- ends. With GHDL:
--   ghdl -a --std=08 load_file_pkg.vhd load_file_memory_tb.vhd
--   ghdl -e --std=08 load_file_memory_tb
--   ghdl -r --std=08 load_file_memory_tb -gWIDTH=32 -gLOAD_FILE=image.mem -gDUMP_FILE=dump.mem
library ieee;
use ieee.std_logic_1164.all;
use work.load_file_pkg.all;

entity load_file_memory_tb is
    generic (
        WIDTH : positive := 32;
        DEPTH : positive := 4096;
        LOAD_FILE : string := "image.mem";
        DUMP_FILE : string := ""
    );
end entity;

architecture test of load_file_memory_tb is
begin
    process
        variable memory : word_array(0 to DEPTH - 1)(WIDTH - 1 downto 0);
        variable first, last : integer;
    begin
        load_load_file(LOAD_FILE, memory, first, last);
        if DUMP_FILE /= "" and first <= last then
            dump_load_file(DUMP_FILE, memory, first, last);
        end if;
        wait;
    end process;
end architecture;
