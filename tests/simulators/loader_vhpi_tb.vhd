-- Loads LOAD_FILE into a memory of DEPTH words of WIDTH bits at word address
-- BASE (in hex) through load_file_vhpi and dumps the whole memory into
-- DUMP_FILE; with PARTLY, first makes word 1 partly unknown and word 2
-- wholly unknown.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use work.load_file_vhpi.all;

entity loader_vhpi_tb is
    generic (
        WIDTH : positive := 32;
        DEPTH : positive := 4096;
        BASE : string := "0";
        LOAD_FILE : string := "";
        DUMP_FILE : string := "";
        PARTLY : boolean := false
    );
end entity;

architecture test of loader_vhpi_tb is
    function to_address(hex : string) return word_address is
        variable address : word_address := (others => '0');
    begin
        for at in hex'range loop
            address := shift_left(address, 4)
                       + to_unsigned(character'pos(hex(at)) - character'pos('0')
                                     - 7 * boolean'pos(hex(at) >= 'A'), 4);
        end loop;
        return address;
    end function;

    constant base_address : word_address := to_address(BASE);
begin
    width_16 : if WIDTH = 16 generate
        process
            variable memory : word16_array_pointer := new word16_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(DUMP_FILE, memory.all, base_address, base_address + (DEPTH - 1),
                                base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;

    width_32 : if WIDTH = 32 generate
        process
            variable memory : word32_array_pointer := new word32_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(DUMP_FILE, memory.all, base_address, base_address + (DEPTH - 1),
                                base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;

    width_64 : if WIDTH = 64 generate
        process
            variable memory : word64_array_pointer := new word64_array(0 to DEPTH - 1);
        begin
            if LOAD_FILE /= "" then
                load_file_read(LOAD_FILE, memory.all, base_address);
            end if;
            if PARTLY then
                memory(1)(3 downto 0) := "X01Z";
                memory(2) := (others => 'U');
            end if;
            if DUMP_FILE /= "" then
                load_file_write(DUMP_FILE, memory.all, base_address, base_address + (DEPTH - 1),
                                base_address);
            end if;
            deallocate(memory);
            wait;
        end process;
    end generate;
end architecture;
