-- Loads the load file LOAD_FILE into a memory of DEPTH words of WIDTH bits
-- whose lowest word has the word address BASE (in hex), writes back
-- into DUMP_FILE (unless it is empty) the words from the first to the last
-- it loaded, or with WHOLE the whole memory, and ends. With GHDL, for an
-- image of up to 65536 words of 32 bits that bin2load converted from start
-- address 80000000 (word address 20000000):
--   ghdl -a --std=08 load_file_pkg.vhd load_file_memory_tb.vhd
--   ghdl -e --std=08 load_file_memory_tb
--   ghdl -r --std=08 load_file_memory_tb -gWIDTH=32 -gDEPTH=65536 -gBASE=20000000 \
--       -gLOAD_FILE=image.mem -gDUMP_FILE=dump.mem
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.load_file_pkg.all;

entity load_file_memory_tb is
    generic (
        WIDTH : positive := 32;
        DEPTH : positive := 4096;
        BASE : string := "0";
        LOAD_FILE : string := "image.mem";
        DUMP_FILE : string := "";
        WHOLE : boolean := false
    );
end entity;

architecture test of load_file_memory_tb is
begin
    process
        constant base_address : word_address := to_word_address(BASE);
        -- On the heap, so that no stack limit bounds the memory's size.
        variable memory : word_array_pointer := new word_array(0 to DEPTH - 1)(WIDTH - 1 downto 0);
        variable first, last : word_address;
    begin
        load_load_file(LOAD_FILE, memory.all, base_address, first, last);
        if DUMP_FILE /= "" and WHOLE then
            dump_load_file(DUMP_FILE, memory.all, base_address, base_address,
                           base_address + (DEPTH - 1));
        elsif DUMP_FILE /= "" and first <= last then
            dump_load_file(DUMP_FILE, memory.all, base_address, first, last);
        end if;
        deallocate(memory);
        wait;
    end process;
end architecture;
