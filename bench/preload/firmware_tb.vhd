-- One preload of a memory of WIDTH-bit elements (32 or 8) holding an image
-- of BYTES bytes, from FILE_NAME: a load file or firmware, which the loader
-- tells apart. The element at PROBE and the last are shown, so that no
-- simulator can leave the memory out.
package memory8 is new work.load_file_memory generic map (WIDTH => 8);
package memory32 is new work.load_file_memory generic map (WIDTH => 32);

library ieee;
use ieee.std_logic_1164.all;

entity firmware_tb is
    generic (
        WIDTH : positive := 32;
        BYTES : positive := 1048576;
        FILE_NAME : string := "";
        PROBE : natural := 0
    );
end entity;

architecture bench of firmware_tb is
begin
    words : if WIDTH = 32 generate
        process
            variable memory : work.memory32.memory_pointer :=
                new work.memory32.memory_array(0 to BYTES / 4 - 1);
        begin
            work.memory32.load_file_read(FILE_NAME, memory.all);
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(BYTES / 4 - 1));
            wait;
        end process;
    end generate;

    octets : if WIDTH = 8 generate
        process
            variable memory : work.memory8.memory_pointer :=
                new work.memory8.memory_array(0 to BYTES - 1);
        begin
            work.memory8.load_file_read(FILE_NAME, memory.all);
            report to_hstring(memory(PROBE)) & " " & to_hstring(memory(BYTES - 1));
            wait;
        end process;
    end generate;
end architecture;
